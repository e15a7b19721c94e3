#pragma once
// A copy of one INDI property as it stood when a client's listening thread
// saw it: what a notification carries to the user-interface thread instead
// of the library's own property, which the library changes and frees on its
// own thread while the event waits in the queue.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace INDI {
class Property;
}

namespace Korvinex_INDI {

struct INDI_Element_Snapshot {
    std::string name;
    std::string label;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
    std::string format;  // number elements: the printf format
    std::string text;    // text elements
    bool on = false;     // switch elements
};

struct INDI_Property_Snapshot {
    // The property's kinds.
    enum Kind : int { Number = 0, Switch = 1, Other = 2, Text = 3 };
    // The switch rules.
    enum Rule : int { One_Of_Many = 0, At_Most_One = 1, Any_Of_Many = 2 };

    std::string device;
    std::string name;
    std::string label;
    std::string group;
    int kind = Other;
    bool read_only = false;
    int rule = One_Of_Many;
    std::vector<INDI_Element_Snapshot> elements;

    // The index of the first switch element that is on; -1 when none is.
    int On_Index() const;
    // The element of the name, or null.
    const INDI_Element_Snapshot* Find(const std::string& element) const;
};

// A copy of a number, switch or text property (other kinds keep only their
// names).
std::shared_ptr<const INDI_Property_Snapshot> Snapshot_Of(const INDI::Property& property);

// A property of the library's own built from the copy, with the copy's
// values, for sending: number, switch and text copies; an invalid property
// for any other kind.
INDI::Property Property_Of(const INDI_Property_Snapshot& copy);

}  // namespace Korvinex_INDI
