#pragma once
/// A lit preview of the editor for people working on the art: decodes the encoded files as
/// the editor does, scales them to the editor's size, paints rough stand-ins of the widgets
/// and lights the layers with the editor's light preset, following the compositor's passes
/// closely enough to judge colours, relief and legibility. Not used by the editor.

#include <vector>

#include "sarvello/artgen/artgen.h"
#include "tessix/graphics/font.h"

namespace sarvello::artgen {

/// Renders the preview at `scale` (0.75 to 2) into `out`. `titleFont` draws the edition
/// label as the editor would; `textFont` stands in for the wheel's bitmap note names. False
/// when a file is missing or does not decode. [ui-thread]
bool renderPreview(const std::vector<ArtFile>& files, float scale, tessix::Font& titleFont,
                   tessix::Font& textFont, tessix::OwnedImage<tessix::RGBA>& out);

} // namespace sarvello::artgen
