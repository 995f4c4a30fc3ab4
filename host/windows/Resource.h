#pragma once

// Resource identifiers shared by Zentu.rc and the code.
#define IDI_APP_ICON 101
