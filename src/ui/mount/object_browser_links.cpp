/*
 * Builds the object browser's slew and setup callbacks around the raw pointers it is given, which
 * the lambdas copy and use later, when they are called.
 */
#include "ui/mount/object_browser_links.h"

#include <string>

#include "indi/indi_mnt.h"
#include "ui/mount/mount_time_dialog.h"
#include "ui/mount/site_location_dialog.h"

Object_Browser_Links Mount_Object_Browser_Links(Korvinex_INDI::indi_mnt* mount, Site_Location* site,
                                                Adv_Config* config) {
    Object_Browser_Links links;
    // With no mount the slew link stays unset, while both setup links are filled and pass the null
    // pointer on.
    if (mount != nullptr) {
        links.slew = [mount](const std::string& object, bool force, double ra, double dec) {
            mount->Slew_To(object, force, ra, dec);
        };
    }
    // Each dialog ends its own modal loop and destroys itself.
    links.open_site_setup = [site, mount] {
        auto* dialog = new UI_GeographicalLocation(site, mount);
        dialog->ShowModal();
    };
    links.open_time_setup = [mount, config] {
        auto* dialog = new UI_MountTime(mount, config);
        dialog->ShowModal();
    };
    return links;
}
