/*
 * An unread value stays distinct from 0, which is a real setting.
 */
#include "FrameTheme.h"

std::optional<FrameLook> FrameLookForThemeValue(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0 ? FrameLook::Dark : FrameLook::Light;
}
