#pragma once

#include <cstdint>
#include <optional>

// The window frame follows the app theme value "AppsUseLightTheme": dark exactly when it is 0,
// light for any other number, and left as it is when the value could not be read.
enum class FrameLook { Light, Dark };

std::optional<FrameLook> FrameLookForThemeValue(std::optional<std::uint32_t> appsUseLightTheme);
