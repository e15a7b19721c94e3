// The digital camera's parameters as libgphoto2 configuration widgets: each
// read or write fetches the camera's whole configuration tree, finds the
// kind's widget by name (or, failing that, by label), reads it into the
// parameter record or sets its value and sends the tree back, retrying a
// camera that answers busy.

#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>

#include <gphoto2/gphoto2-result.h>
#include <gphoto2/gphoto2-widget.h>

#include "cameras/system/dslr_kinds.h"
#include "cameras/system/dslr_processor.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Moves parameter values between the camera and the processor's record, one kind a call.
// Read_Parameter and Write_Parameter each own a Widget_Tree for the length of the call and lend it
// to Fetch_Config, Find_Widget and then the function that fits the widget or kind. Reading fills
// parameters_, and its choice lists are what a later write looks its index up in, so a kind with
// choices has to be read before it can be written. Failures mostly free the tree and throw through
// the Raise_Error functions; an unreadable battery text is only reported. Texts got from a widget
// belong to the tree and are copied before it goes.
const char* const Internal_Error = "Internal error in the DSLR subsystem";

// A decimal integer at the start of the text, after blanks and an optional
// sign; what follows the digits is ignored. False, with the reason, when the
// text holds no such number or it does not fit an int.
bool Read_Decimal(const std::string& text, int& value, std::string& error) {
    // The value is written only on success, so a caller's default survives a failure. For example
    // " 85 %" gives 85, while "", "-" and "x5" are refused as not a number.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // Either sign is stepped over, but only '-' sets the flag. A second sign is then not a digit
    // and is refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        error = "\"" + text + "\" is not a number";
        return false;
    }
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
        // The limit is one above INT_MAX so that the digits of INT_MIN, 2147483648, get through
        // before the sign is applied. Stopping here also keeps the next multiplication by ten far
        // inside a long long, however many digits follow.
        if (number > static_cast<long long>(INT_MAX) + 1) {
            error = "\"" + text + "\" is out of range";
            return false;
        }
    }
    if (negative) number = -number;
    // Decides the one value the loop lets through for both signs: -2147483648 fits an int,
    // +2147483648 does not.
    if (number > INT_MAX || number < INT_MIN) {
        error = "\"" + text + "\" is out of range";
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// The whole text must match, not just its start: "LOW" equals "Low", but "Low " with a trailing
// blank does not.
bool Equal_Ignoring_Case(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// ---- The configuration tree.

dslr_Processor::Widget_Tree::~Widget_Tree() {
    // Frees the tree when an exception or an early return leaves before Free was called. After
    // Free the root is null, so nothing is freed twice.
    if (root_ != nullptr) gp_widget_free(root_);
}

// Releases the tree ahead of the destructor. Widgets found in it, and the text pointers got from
// them, are dead afterwards. A second call only logs.
void dslr_Processor::Widget_Tree::Free() {
    if (root_ == nullptr) {
        Log_Line("[DSLR] Critical, unable to deallocate a null widget, memory may leak", 31);
        return;
    }
    gp_widget_free(root_);
    root_ = nullptr;
}

// On return the tree has a root, because both kinds of failure throw: a negative result, and a
// success that delivered no tree, which is raised as GP_ERROR. Without a camera object the library
// is not called at all.
void dslr_Processor::Fetch_Config(Widget_Tree& tree, int kind, const char* action) {
    const int result =
        camera_ == nullptr ? GP_ERROR_BAD_PARAMETERS : io_.Get_Config(camera_, tree.Slot(), context_);
    if (result < GP_OK || tree.Root() == nullptr)
        Raise_Error_Kind(result < GP_OK ? result : GP_ERROR, kind, action);
}

// The kind indexes the table unchecked, so both callers test its range first. The candidate names
// are tried in the table's order and the first hit wins. The name that matched is returned too,
// since Write_Parameter chooses the shutter position by it.
dslr_Processor::Found_Widget dslr_Processor::Find_Widget(Widget_Tree& tree, int kind) {
    Log_Line("[DSLR] Looking up camera widget", 37);
    const Dslr_Kinds::Kind_Entry& entry = Dslr_Kinds::Kinds[static_cast<unsigned>(kind)];
    int result = GP_ERROR;
    std::string names;
    for (const char* name : entry.widgets) {
        // A null entry ends a list shorter than the array.
        if (name == nullptr) break;
        names += name;
        names += ' ';
        CameraWidget* widget = nullptr;
        result = gp_widget_get_child_by_name(tree.Root(), name, &widget);
        // The label is tried only when the name is unknown, and its result replaces the first one.
        // If every candidate fails, the error therefore carries the result of the last label
        // lookup.
        if (result < GP_OK) result = gp_widget_get_child_by_label(tree.Root(), name, &widget);
        if (result >= GP_OK && widget != nullptr) {
            Log_Line(std::string("[DSLR] Got camera widget: ") + name, 37);
            return {widget, name};
        }
    }
    tree.Free();
    Raise_Error_Kind(result, kind, "looking up a camera id. ( " + names + ")");
}

// ---- Reading.

void dslr_Processor::Read_Parameter(int kind) {
    Log_Line_Value("[DSLR] Querying DSLR parameters, the key is: ", kind, 37);
    // Keeps a bad kind from indexing the table in Find_Widget. It is logged and ignored, without
    // an exception and without asking the camera.
    if (kind < 0 || kind >= Dslr_Kinds::Kind_Count) {
        Log_Line("CAMRA DSLR: Fallen though query_dslar_param() function", 31);
        return;
    }
    Widget_Tree tree;
    Fetch_Config(tree, kind, "querying the camera's configuration for read access.");
    const Found_Widget found = Find_Widget(tree, kind);
    // For the shutter, finding the widget is the whole test.
    if (kind == Dslr_Bulb_Open || kind == Dslr_Bulb_Close) {
        // A missing shutter widget has already thrown in Find_Widget, so a plain return tells the
        // caller that it exists.
        tree.Free();
        return;
    }
    CameraWidgetType type = GP_WIDGET_WINDOW;
    const int result = gp_widget_get_type(found.widget, &type);
    // The tree is not freed by hand here; its destructor does that as the exception leaves.
    // Widgets of types other than text, radio and menu leave the record as it was.
    if (result < GP_OK) Raise_Error_Kind(result, kind, "trying to get the widget type in query mode.");
    if (type == GP_WIDGET_TEXT)
        Query_Text_Widget(tree, found.widget, kind);
    else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU)
        Query_Choice_Widget(tree, found.widget, kind);
    tree.Free();
    Log_Line("[DSLR] Got DSLR parameters", 37);
}

void dslr_Processor::Query_Text_Widget(Widget_Tree& tree, CameraWidget* widget, int kind) {
    const char* value = nullptr;
    const int result = gp_widget_get_value(widget, &value);
    if (result < GP_OK) {
        Report_Status(result, Dslr_Battery_Unreadable, "Deallocating dslr object (query_txt_obj)");
        return;
    }
    // The parameter is a std::string, so the widget's text is copied for the call and stays valid
    // even when Parse_Text_Value frees the tree. A null value is parsed as an empty text.
    Parse_Text_Value(tree, value != nullptr ? value : "", kind);
}

void dslr_Processor::Parse_Text_Value(Widget_Tree& tree, const std::string& text, int kind) {
    switch (kind) {
        case Dslr_Battery_Level: {
            // Cuts the text at the percent sign, "85%" to "85". Without one, find gives npos and
            // the whole text is kept.
            const std::string part = text.substr(0, text.find('%'));
            if (Equal_Ignoring_Case(part, "Low")) {
                // A camera that gives a word instead of a number is entered as 1 percent, which
                // lies below the 20 % limit of Battery_Hint.
                parameters_.battery_level = 1;
                return;
            }
            int level = 0;
            std::string error;
            if (!Read_Decimal(part, level, error)) {
                // A battery text that cannot be read does not end the operation; the record keeps
                // its earlier level.
                Report_Status(-1, Dslr_Battery_Unreadable, "The battery level " + error + ".");
                return;
            }
            parameters_.battery_level = level;
            Log_Line("[DSLR] Got battery level, the level is: " + text, 37);
            return;
        }
        case Dslr_Image_Size: {
            // "6000x4000" splits at position 4 into 6000 and 4000, and text after the second
            // number is ignored. The height is read only if the width was, so the error names the
            // part that failed first.
            const std::size_t x = text.find('x');
            int width = 0;
            int height = 0;
            std::string error;
            bool parsed = x != std::string::npos && Read_Decimal(text.substr(0, x), width, error) &&
                          Read_Decimal(text.substr(x + 1), height, error);
            if (x == std::string::npos) error = "\"" + text + "\" is not a width and height";
            // The frame sizes of the program are 16-bit.
            if (parsed && (width < 1 || height < 1 || width > 65535 || height > 65535)) {
                error = "\"" + text + "\" is out of range";
                parsed = false;
            }
            if (!parsed) {
                // Unlike the battery level, a bad image size throws. The record is written only
                // after both numbers have passed, so it never holds a new width beside an old
                // height.
                tree.Free();
                Raise_Error_Code(error, "Unable to parse the camera's image size.", true);
            }
            parameters_.image_width = width;
            parameters_.image_height = height;
            return;
        }
        case Dslr_Camera_Model:
            camera_model_ = text;
            return;
        default:
            return;
    }
}

void dslr_Processor::Query_Choice_Widget(Widget_Tree& tree, CameraWidget* widget, int kind) {
    Log_Line("[DSLR] Querying choice parameters", 37);
    if (kind == Dslr_Image_Size) {
        // A camera that offers its image size as a menu.
        Query_Text_Widget(tree, widget, kind);
    } else if (Dslr_Kinds::Slot_Of(kind) >= 0) {
        // Slot_Of gives the kind's place in the record's arrays. Fill_Choices uses it as an index
        // without a check, so a kind with a negative slot must not get there.
        Fill_Choices(tree, widget, kind);
    } else {
        Log_Line("[DSLR] Query DSLR parameters, control not implemented: " + Kind_Label(kind), 31);
        return;
    }
    Log_Line("[DSLR] Got choice parameters", 37);
}

void dslr_Processor::Fill_Choices(Widget_Tree& tree, CameraWidget* widget, int kind) {
    const std::size_t slot = static_cast<std::size_t>(Dslr_Kinds::Slot_Of(kind));
    const int count = gp_widget_count_choices(widget);
    // The library returns either the number of choices or a negative error code, so the sign has
    // to be tested before the count sizes the list.
    if (count < GP_OK) {
        tree.Free();
        Raise_Error_Kind(count, kind, "querying DSLR parameters.");
    }
    parameters_.choice_count[slot] = count;
    std::vector<std::string>& choices = parameters_.choices[slot];
    // Replaces the old list with count empty texts, so no choice of an earlier discovery remains.
    // Positions equal the widget's choice numbers, and these are the values Write_Parameter takes.
    std::vector<std::string>(static_cast<std::size_t>(count)).swap(choices);
    const char* current = nullptr;
    int result = gp_widget_get_value(widget, &current);
    if (result < GP_OK) {
        tree.Free();
        Raise_Error_Kind(result, kind, "querying DSLR parameters.");
    }
    const std::string current_text = current != nullptr ? current : "";
    for (int i = 0; i < count; ++i) {
        const char* choice = nullptr;
        result = gp_widget_get_choice(widget, i, &choice);
        if (result < GP_OK) {
            tree.Free();
            Raise_Error_Kind(result, kind, "getting parameters from the DSLR.");
        }
        choices[static_cast<std::size_t>(i)] = choice != nullptr ? choice : "";
        // With the choices "100", "200", "400" and the current text "200", the index becomes 1. If
        // a text occurs twice, the later position wins. A null current value is not compared, so
        // an empty choice is not mistaken for it.
        if (current != nullptr && choices[static_cast<std::size_t>(i)] == current_text)
            parameters_.current_index[slot] = i;
    }
}

// ---- Writing.

void dslr_Processor::Write_Parameter(int kind, int value, bool no_wait) {
    Log_Line_Value("[DSLR] Writing DSLR parameters, the key is: ", kind, 37);
    const bool shutter = kind == Dslr_Bulb_Open || kind == Dslr_Bulb_Close;
    // The write waits for the exposure in progress and keeps the next one
    // from starting until the camera has its new value. The shutter writes
    // are made inside an exposure and do not wait.
    std::unique_lock<std::mutex> exposure(capture_mutex_, std::defer_lock);
    // A std::mutex cannot be locked twice by one thread, so a shutter write from inside an
    // exposure would block itself here. The unique_lock lets go on each return and on an
    // exception.
    if (!shutter && !no_wait) exposure.lock();
    // Battery level, image size and camera model lie outside this range and can only be read.
    if (kind < Dslr_Shutter_Speed || kind > Dslr_Power_Off_Time) {
        Log_Line("CAMRA DSLR: Fallen though write_camera_widget() function", 31);
        return;
    }
    Widget_Tree tree;
    Fetch_Config(tree, kind, "querying the camera's configuration for write access.");
    const Found_Widget found = Find_Widget(tree, kind);
    if (shutter) {
        const bool open = kind == Dslr_Bulb_Open;
        // The position depends on which widget the camera has: 2 opens and 4 closes on
        // "eosremoterelease", while 1 opens and 0 closes on the others.
        const int position = found.name == "eosremoterelease" ? (open ? 2 : 4) : (open ? 1 : 0);
        Set_Choice_By_Value(tree, found.widget, kind, position);
    } else {
        Set_Choice_By_Text(tree, found.widget, kind, value);
    }
    tree.Free();
    Log_Line("[DSLR] Written DSLR parameters", 37);
}

// The value is an index into the choices of the last discovery, and the text found there is what
// goes to the camera. The record's current index is not changed here.
void dslr_Processor::Set_Choice_By_Text(Widget_Tree& tree, CameraWidget* widget, int kind,
                                        int value) {
    Log_Line("[DSLR] Setting dslr parameter", 37);
    const int slot = Dslr_Kinds::Slot_Of(kind);
    if (slot < 0) {
        Log_Line("[DSLR] Failed to set a camera value, fallen through function", 37);
        return;
    }
    const std::vector<std::string>& choices = parameters_.choices[static_cast<std::size_t>(slot)];
    // Before the first discovery the list is empty, so each value is refused. With three choices,
    // 0 to 2 pass and 3 throws.
    if (value < 0 || static_cast<std::size_t>(value) >= choices.size()) {
        tree.Free();
        Raise_Error(Internal_Error);
    }
    // This changes only the fetched tree; the camera learns of it when Set_Camera_Config sends the
    // tree back.
    int result = gp_widget_set_value(widget, choices[static_cast<std::size_t>(value)].c_str());
    if (result < GP_OK) {
        tree.Free();
        Raise_Error_Kind(result, kind, "trying to set a camera control value (char).");
    }
    result = Set_Camera_Config(tree, kind);
    if (result != GP_OK) {
        tree.Free();
        Raise_Error_Kind(result, kind, "trying to set the camera's configuration (char).");
    }
    Log_Line("[DSLR] dslr parameter set", 37);
}

// Takes the position from the widget itself rather than from the record, which keeps no choices
// for the shutter kinds.
void dslr_Processor::Set_Choice_By_Value(Widget_Tree& tree, CameraWidget* widget, int kind,
                                         int value) {
    Log_Line("[DSLR] Setting dslr parameter", 37);
    // Does not return, since Raise_Error_Kind throws; the steps after each check can rely on
    // success.
    auto fail = [&](int result, const char* action) {
        tree.Free();
        Raise_Error_Kind(result, kind, action);
    };
    CameraWidgetType type = GP_WIDGET_WINDOW;
    int result = gp_widget_get_type(widget, &type);
    if (result < GP_OK) fail(result, "trying to get the widget type.");
    if (type == GP_WIDGET_TOGGLE) {
        // The library wants the address of an int for a toggle, but the text pointer itself for a
        // radio or menu widget.
        int on = value;
        result = gp_widget_set_value(widget, &on);
        if (result < GP_OK) fail(result, "trying to set a camera control value by toggle.");
    } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
        const char* choice = nullptr;
        // Radio and menu widgets are set by text, so the position is first turned into its choice.
        // A position the widget does not have fails here, before anything is sent.
        result = gp_widget_get_choice(widget, value, &choice);
        if (result < GP_OK || choice == nullptr)
            fail(result < GP_OK ? result : GP_ERROR, "trying to get choice values.");
        result = gp_widget_set_value(widget, choice);
        if (result < GP_OK) fail(result, "trying to set value by choice widget.");
    } else {
        Log_Line("[DSLR] Widget type error for set - not implemented", 37);
    }
    result = Set_Camera_Config(tree, kind);
    if (result != GP_OK)
        fail(result, bulb_mode_.load()
                         ? "trying to set the camera's configuration (int).\n\n*** NOTE: Many Nikon "
                           "DSLRs do not support tethered bulb.***"
                         : "trying to set the camera's configuration (int).");
    Log_Line("[DSLR] dslr parameter set", 37);
}

// Only a busy answer is tried again; any other result ends the loop at once. Each busy attempt is
// followed by the pause, so five of them take at least 2.5 seconds, during which a waiting write
// still holds the capture mutex. A camera busy to the end gives GP_ERROR_CAMERA_BUSY, which both
// callers raise as an error.
int dslr_Processor::Set_Camera_Config(Widget_Tree& tree, int kind) {
    int result = GP_ERROR;
    for (int attempt = 0; attempt < Busy_Attempts; ++attempt) {
        result = io_.Set_Config(camera_, tree.Root(), context_);
        if (result != GP_ERROR_CAMERA_BUSY) break;
        Log_Line_Value("[DSLR] Busy in set_camera_config, retrying - the key is: ", kind, 37);
        io_.Pause(Busy_Pause);
    }
    if (result == GP_OK)
        Log_Line_Value("[DSLR] Set config success, the key is: ", kind, 37);
    else if (result != GP_ERROR_CAMERA_BUSY)
        Log_Line_Value("[DSLR] set_camera_config() fallen through - the key is: ", kind, 37);
    return result;
}

}  // namespace Korvinex
