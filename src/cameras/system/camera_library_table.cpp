/*
 * Holds what the program knows about the camera libraries in two parallel tables that share one
 * index: fixed facts such as label, mode and advice, and a set of callables that make a processor
 * and query it. Code that works with a library takes its index, calls the entry's factory, then
 * passes the resulting processor back into the same entry's other callables, which cast it to the
 * concrete class. That pairing is the central rule, since a processor made by another entry can
 * fail the cast. Building the callables creates no processor and contacts no camera.
 */
#include "cameras/system/camera_library_table.h"

#include "cameras/system/dslr_processor.h"
#include "cameras/system/libuvc_processor.h"
#include "cameras/system/sim_processor.h"
#include "cameras/system/v4l2_processor.h"
#include "cameras/makers/lucam_processor.h"
#include "cameras/makers/p1_processor.h"
#include "cameras/makers/artemis_processor.h"
#include "cameras/makers/atikcm_processor.h"
#include "cameras/makers/qhy_processor.h"
#include "cameras/makers/svb_processor.h"
#include "cameras/makers/touptek/touptek_processor.h"
#include "cameras/makers/zwo_processor.h"

namespace Korvinex {

// The first number repeats the row's position, and the same position selects the entry in
// Default_Camera_Library_Ops, so moving or inserting a row means renumbering there and in
// Camera_Listing_Order too. Only row 4 sets the last flag, and it is also the only one given an
// is_usb3 callable.
const std::array<Camera_Library, Camera_Library_Count> Camera_Libraries = {{
    {0, "TIS", Camera_Mode_Uvc, Advice_Unchanged, false},
    {1, "UVC", Camera_Mode_Uvc, 4, false},
    {2, "V4L2", Camera_Mode_Uvc, Advice_Unchanged, false},
    {3, "WinUVC", Camera_Mode_Uvc, Advice_Unchanged, false},
    {4, "ZWO", Camera_Mode_Zwo, 4, true},
    {5, "QHY", Camera_Mode_Qhy, Advice_Unchanged, false},
    {6, "ATIK Cloudmakers", Camera_Mode_Atik, 3, false},
    {7, "ATIK Artemis", Camera_Mode_Atik, 3, false},
    {8, "DSLR", Camera_Mode_Dslr, 3, false},
    {9, "SVBONY", Camera_Mode_Svbony, Advice_Unchanged, false},
    {10, "Deprecated Driver", Camera_Mode_Svbony, Advice_Unchanged, false},
    {11, "LuCam", Camera_Mode_Lumenera, Advice_Unchanged, false},
    {12, "PiCam", Camera_Mode_PiCam, 3, false},
    {13, "Altair", Camera_Mode_Touptek, 4, false},
    {14, "Toupcam", Camera_Mode_Touptek, 4, false},
    {15, "Omegon Pro", Camera_Mode_Touptek, 4, false},
    {16, "Orion Starshoot", Camera_Mode_Touptek, 4, false},
    {17, "RisingCam", Camera_Mode_Touptek, 4, false},
    {18, "PlayerCam", Camera_Mode_PlayerOne, Advice_Unchanged, false},
    {19, "Simulated Camera", Camera_Mode_Simulated, 3, false},
}};

// A permutation of the row indices: V4L2 (2) comes first, then UVC (1) and TIS (0), and the rest
// follow by index. Dropping a value still compiles, but the array's tail is then filled with 0, so
// TIS would appear twice.
const std::array<uint16_t, Camera_Library_Count> Camera_Listing_Order = {
    2, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

namespace {

template <class P>
Camera_Library_Ops Stub_Ops() {
    // Only the factory is set; a caller must expect count and name to be left at their defaults
    // for such an entry.
    Camera_Library_Ops ops;
    ops.make = [] { return std::unique_ptr<Cam_Processor>(new P()); };
    return ops;
}

// A family with its own processor. A processor of another class in the slot
// (a replaced maker) fails its count and naming with std::bad_cast.
template <class P>
Camera_Library_Ops Family_Ops() {
    // The name callable is left to the caller because the classes differ in their method: some
    // offer Get_Camera_Name, others Get_Camera_Name_At.
    Camera_Library_Ops ops;
    ops.make = [] { return std::unique_ptr<Cam_Processor>(new P()); };
    ops.count = [](Cam_Processor& p) { return dynamic_cast<P&>(p).Count_Cameras(); };
    return ops;
}

// A row of the ToupTek library: a processor of the row's brand.
Camera_Library_Ops Touptek_Ops(int brand) {
    // The caller stores the result at 13 + brand, so brand 2 lands in row 15, "Omegon Pro". Brand
    // numbers must therefore keep the order of rows 13 to 17.
    Camera_Library_Ops ops;
    // The brand is captured by value because the factory outlives this call and its parameter.
    ops.make = [brand] { return std::unique_ptr<Cam_Processor>(new touptek_Processor(brand)); };
    ops.count = [](Cam_Processor& p) { return dynamic_cast<touptek_Processor&>(p).Count_Cameras(); };
    ops.name = [](Cam_Processor& p, int i) { return dynamic_cast<touptek_Processor&>(p).Get_Camera_Name_At(i); };
    return ops;
}

}  // namespace

Camera_Library_Ops_Table Default_Camera_Library_Ops() {
    // Every entry gets a stub first and later assignments replace it, so the loop has to stay
    // ahead of them.
    Camera_Library_Ops_Table table;
    // Families without support in this build: a stub object, no cameras.
    for (auto& ops : table) ops = Stub_Ops<Stub_Processor>();
    table[0] = Stub_Ops<tis_Processor>();
    table[3] = Stub_Ops<winuvc_Processor>();
    table[12] = Stub_Ops<piCam_Processor>();
    // Drops even the stub's factory, so this entry cannot make a processor.
    table[Deprecated_Library] = Camera_Library_Ops{};

    table[1] = Family_Ops<libuvc_Processor>();
    // Set after Family_Ops, which assigns the whole entry and would wipe a name stored earlier.
    table[1].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<libuvc_Processor&>(p).Get_Camera_Name(i);
    };

    table[2] = Family_Ops<v4l2_Processor>();
    table[2].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<v4l2_Processor&>(p).Get_Camera_Name(i);
    };

    table[4] = Family_Ops<zwo_Processor>();
    table[4].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<zwo_Processor&>(p).Get_Camera_Name_At(i);
    };
    table[4].is_usb3 = [](Cam_Processor& p) {
        return dynamic_cast<zwo_Processor&>(p).Is_Usb3_Camera();
    };

    table[5] = Family_Ops<qhy_Processor>();
    table[5].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<qhy_Processor&>(p).Get_Camera_Name_At(i);
    };

    // Both Atik libraries: the connection dialog hands over its colour answer.
    table[6] = Family_Ops<atikcm_Processor>();
    table[6].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<atikcm_Processor&>(p).Get_Camera_Name_At(i);
    };
    // Rows 6 and 7 share a camera mode but have unrelated casts, so each needs its own colour
    // callable.
    table[6].set_colour_mode = [](Cam_Processor& p, int mode) {
        dynamic_cast<atikcm_Processor&>(p).Set_Colour_Mode(mode);
    };

    table[7] = Family_Ops<artemis_Processor>();
    table[7].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<artemis_Processor&>(p).Get_Camera_Name_At(i);
    };
    table[7].set_colour_mode = [](Cam_Processor& p, int mode) {
        dynamic_cast<artemis_Processor&>(p).Set_Colour_Mode(mode);
    };

    table[9] = Family_Ops<svb_Processor>();
    table[9].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<svb_Processor&>(p).Get_Camera_Name_At(i);
    };

    table[11] = Family_Ops<lucam_Processor>();
    table[11].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<lucam_Processor&>(p).Get_Camera_Name_At(i);
    };

    table[18] = Family_Ops<p1_Processor>();
    table[18].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<p1_Processor&>(p).Get_Camera_Name_At(i);
    };

    // Altair, Toupcam, Omegon Pro, Orion Starshoot and RisingCam.
    for (int brand = TOUP::Brand_Altair; brand <= TOUP::Brand_Risingcam; ++brand)
        table[static_cast<size_t>(13 + brand)] = Touptek_Ops(brand);

    table[8] = Family_Ops<dslr_Processor>();
    table[8].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<dslr_Processor&>(p).Get_Camera_Name(i);
    };

    table[19] = Family_Ops<sim_Processor>();
    table[19].name = [](Cam_Processor& p, int i) {
        return dynamic_cast<sim_Processor&>(p).Get_Camera_Name(i);
    };
    // Returned by value, so a caller can replace single entries without affecting later calls.
    return table;
}

}  // namespace Korvinex
