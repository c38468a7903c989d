#include "tessix/client/daw.h"

#include <cstring>

namespace tessix {

namespace {

struct DAWPattern
{
    const char* substring;
    DAW daw;
};

// Order matters: a name is matched against these from the top and the first hit wins, so a
// name holding two of them (say "reaper" and "live") gets the earlier one.
constexpr DAWPattern kDAWPatterns[] = {
    {"reaper", DAW::reaper},
    {"cubase", DAW::cubase},
    {"nuendo", DAW::nuendo},
    {"cakewalk", DAW::cakewalk},
    {"samplitude", DAW::samplitude},
    {"fruity", DAW::flStudio},
    {"live", DAW::live},
    {"melodyne", DAW::melodyne},
    {"vstmanlib", DAW::vstManLib},
    {"aulab", DAW::auLab},
    {"garageband", DAW::garageBand},
    {"forte", DAW::forte},
    {"chainer", DAW::chainer},
    {"audition", DAW::audition},
    {"orion", DAW::orion},
    {"sawstudio", DAW::sawStudio},
    {"logic", DAW::logic},
    {"digital", DAW::digitalPerformer},
    {"audiomulch", DAW::audioMulch},
    {"presonus", DAW::studioOne},
    {"vst3plugintesthost", DAW::vst3PluginTestHost},
    {"vsthost", DAW::vstHost},
    {"protools", DAW::proTools},
    {"ardour", DAW::ardour},
    {"standalone", DAW::standalone},
};

} // namespace

DAW identifyDAW(const char* lowerCaseName) noexcept
{
    if (lowerCaseName == nullptr)
        return DAW::unknown;
    for (const DAWPattern& pattern : kDAWPatterns)
        if (strstr(lowerCaseName, pattern.substring) != nullptr)
            return pattern.daw;
    return DAW::unknown;
}

} // namespace tessix
