#pragma once
// The object browser's links for a window that has the mount client: its
// GOTO slews that mount, and its two Setup buttons open this folder's site
// and clock dialogs with the same client and records.

#include "profiles/object_browser_dialog.h"

struct Adv_Config;
struct Site_Location;
namespace Korvinex_INDI {
class indi_mnt;
}

// None is owned, and each must outlive the browser. The mount client may be
// null: the browser then makes no slew, and the dialogs work without a mount.
Object_Browser_Links Mount_Object_Browser_Links(Korvinex_INDI::indi_mnt* mount, Site_Location* site,
                                                Adv_Config* config);
