// The one way to send the mount to a target, with its guard: targets out of
// range or below the horizon are refused outright, a slew in daylight only
// when the caller forces it after the Sun warning.
#include "indi/indi_mnt.h"

#include <locale>
#include <sstream>

#include <libindi/indidevapi.h>


namespace Korvinex_INDI {

void indi_mnt::Slew_To(const std::string& object, bool force, double ra, double dec) {
    // Written so that a value that is not a number fails too.
    if (!(ra >= 0.0 && ra < 360.0 && dec >= -90.0 && dec <= 90.0)) Throw_Error("RA and DEC ( out of range )");
    Log("Attempting to slew the mount");

    const Site_Location site = Site != nullptr ? *Site : Site_Location();
    if (!Maths.Is_Above_Horizon(ra, dec, site.latitude, site.longitude)) {
        const double utc_offset = Adv_Settings != nullptr ? Adv_Settings->Utc_Offset : 0.0;
        const double dst_hours = Adv_Settings != nullptr ? Adv_Settings->Dst_Hours : 0.0;
        const std::string rise =
            Maths.Rise_Transit_Set(object, 0, site.latitude, site.longitude, ra, dec, utc_offset, dst_hours);
        std::string details;
        if (object == "NONE")
            details = "RA: " + Maths.Format_Coordinate_W(0, true, true, ra).ToStdString(wxConvUTF8) +
                      " DEC: " + Maths.Format_Coordinate_W(1, true, true, dec).ToStdString(wxConvUTF8) +
                      "\nRises at: " + rise;
        else
            details = object + " ( Rises at: " + rise + " )";
        // Nothing overrides this, not even a forced slew.
        Throw_Error("The selected object is currently below your local horizon.\n\n" + details);
    }

    std::string warning;
    if (Maths.Sun_Warning(warning, ra, dec, site.latitude, site.longitude) && !force) throw Sun_Exception(warning);

    const std::string code = "E1 ( Unable to slew the mount ) - ";
    INDI::PropertyNumber position = Number(Equatorial_Key);
    if (!position.isValid()) Throw_Error(code + "INumberVectorProperty is null");
    const char* epoch = " (J2000)";
    if (JNow_Mode) {
        Maths.J2000_To_JNow(ra, dec);
        epoch = " (JNOW)";
    }
    std::ostringstream target;
    target.imbue(std::locale::classic());
    target << "Telescope slewing to: RA=" << ra << " DEC=" << dec << epoch;
    Log(target.str());
    INumber* ra_element = IUFindNumber(position.getNumber(), "RA");
    INumber* dec_element = IUFindNumber(position.getNumber(), "DEC");
    if (ra_element == nullptr || dec_element == nullptr) Throw_Error(code + "IUFindNumber output is null");
    ra_element->value = ra / 15.0;
    dec_element->value = dec;
    Send(position, Equatorial_Key);
}

}  // namespace Korvinex_INDI
