#pragma once
/// The Turtle pieces that the manifest and the descriptors share: string literals, IRI
/// references, the plug-in class, the number form of port values, and the plug-in URIs. The
/// descriptor URIs and the manifest's subjects come from the same functions, so a host always
/// finds the descriptor that the manifest names.

#include <cstddef>
#include <cstdint>

#include "tessix/core/string.h"

namespace tessix {

/// `text` (`length` bytes) as a Turtle string literal in double quotes: backspace, tab, line
/// feed, form feed, carriage return, both quotes and the backslash are written as backslash
/// escapes; other bytes are copied. `out` is emptied first. [any-thread]
void escapeRDFString(const char* text, size_t length, String& out) noexcept;

/// `text` (`length` bytes) as an IRI reference in angle brackets. Bytes 0x00-0x20 and the
/// characters `"<>\^`{|}` cannot appear in an IRI and are dropped. `out` is emptied first.
/// [any-thread]
void escapeRDF_IRI2(const char* text, size_t length, String& out) noexcept;

/// Appends `text` without the characters that `escapeRDF_IRI2` drops (no brackets).
/// [any-thread]
void appendIRISafe(const char* text, size_t length, String& out) noexcept;

/// The class suffix of a plug-in subject: ", lv2:PitchPlugin" for category 7, and so on for the
/// categories 0-13; empty for any other value. [any-thread]
const char* lv2PluginCategory(int32_t category) noexcept;

/// Appends `value` in "%g" form. A value that is not finite (which Turtle cannot spell) is
/// written as 0. [any-thread]
void appendTurtleNumber(double value, String& out) noexcept;

/// The IRI that every URI of the plug-in starts with: the homepage, the four identifier bytes
/// in "%2X" form, then "#", with the characters an IRI cannot hold removed. `uniqueID` holds
/// the four identifier bytes, first byte first. [any-thread]
void vendorPrefixIRI(const char* homepage, size_t homepageLength, const uint8_t uniqueID[4],
                     String& out) noexcept;

/// The local name of a layout's plug-in: "mono" (1 in, 1 out), "stereo" (2, 2), else
/// "in%dout%d". Appended to `out`. [any-thread]
void appendLayoutName(int32_t numInputs, int32_t numOutputs, String& out) noexcept;

/// The full plug-in URI of a layout (`sprintPluginURI_IO`): vendor prefix + layout name.
/// `out` is emptied first. [any-thread]
void sprintPluginURI_IO(const char* homepage, size_t homepageLength, const uint8_t uniqueID[4],
                        int32_t numInputs, int32_t numOutputs, String& out) noexcept;

/// The editor's URI: vendor prefix + "ui". `out` is emptied first. [any-thread]
void sprintUIURI(const char* homepage, size_t homepageLength, const uint8_t uniqueID[4],
                 String& out) noexcept;

/// Appends a decimal integer. [any-thread]
void appendInteger(int64_t value, String& out) noexcept;

} // namespace tessix
