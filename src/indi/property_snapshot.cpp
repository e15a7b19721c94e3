/*
 * Converts between the library's properties and plain structures that hold no library handle.
 * Snapshot_Of copies names, limits and values out of a property, and Property_Of builds a new
 * library property from such a copy. The round trip keeps the elements and their order, but not
 * the timeout, the state or the difference between write-only and read-write. On_Index and Find
 * look elements up in a snapshot.
 */
#include "indi/property_snapshot.h"

#include <libindi/indiproperty.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

namespace Korvinex_INDI {

namespace {

// Building a std::string from a null pointer is undefined, so a null name, label or text becomes
// an empty string.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

// With elements off, on, on the result is 1. Under the Any_Of_Many rule further elements may be on
// as well, and this does not tell of them.
int INDI_Property_Snapshot::On_Index() const {
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].on) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the elements vector, so it holds only while the snapshot lives and its
// elements are not changed.
const INDI_Element_Snapshot* INDI_Property_Snapshot::Find(const std::string& element) const {
    for (const INDI_Element_Snapshot& e : elements)
        if (e.name == element) return &e;
    return nullptr;
}

std::shared_ptr<const INDI_Property_Snapshot> Snapshot_Of(const INDI::Property& property) {
    auto copy = std::make_shared<INDI_Property_Snapshot>();
    // An invalid property gives an empty snapshot of kind Other, so the result is never a null
    // pointer.
    if (!property.isValid()) return copy;
    copy->device = Text(property.getDeviceName());
    copy->name = Text(property.getName());
    copy->label = Text(property.getLabel());
    copy->group = Text(property.getGroupName());
    // Only read-only is told apart; write-only and read-write both become false here.
    copy->read_only = property.getPermission() == IP_RO;
    if (property.getType() == INDI_NUMBER) {
        copy->kind = INDI_Property_Snapshot::Number;
        const INDI::PropertyNumber numbers(property);
        for (const INDI::WidgetView<INumber>& n : numbers) {
            INDI_Element_Snapshot element;
            element.name = Text(n.name);
            element.label = Text(n.label);
            element.value = n.value;
            element.minimum = n.min;
            element.maximum = n.max;
            element.step = n.step;
            element.format = Text(n.format);
            copy->elements.push_back(std::move(element));
        }
    } else if (property.getType() == INDI_SWITCH) {
        copy->kind = INDI_Property_Snapshot::Switch;
        const INDI::PropertySwitch switches(property);
        // The default takes in ISR_1OFMANY, and One_Of_Many is also the rule a snapshot starts
        // with.
        switch (switches.getRule()) {
            case ISR_ATMOST1: copy->rule = INDI_Property_Snapshot::At_Most_One; break;
            case ISR_NOFMANY: copy->rule = INDI_Property_Snapshot::Any_Of_Many; break;
            default: copy->rule = INDI_Property_Snapshot::One_Of_Many; break;
        }
        for (const INDI::WidgetView<ISwitch>& s : switches) {
            INDI_Element_Snapshot element;
            element.name = Text(s.name);
            element.label = Text(s.label);
            element.on = s.s == ISS_ON;
            copy->elements.push_back(std::move(element));
        }
    } else if (property.getType() == INDI_TEXT) {
        copy->kind = INDI_Property_Snapshot::Text;
        const INDI::PropertyText texts(property);
        for (const INDI::WidgetView<IText>& t : texts) {
            INDI_Element_Snapshot element;
            element.name = Text(t.getName());
            element.label = Text(t.getLabel());
            element.text = Text(t.getText());
            copy->elements.push_back(std::move(element));
        }
    }
    return copy;
}

// The switch on kind mirrors the branches of Snapshot_Of, so a kind added to one needs its
// counterpart in the other.
INDI::Property Property_Of(const INDI_Property_Snapshot& copy) {
    // A property that was write-only when copied comes back as read-write, since the snapshot
    // holds just the one flag.
    const IPerm permission = copy.read_only ? IP_RO : IP_RW;
    const size_t count = copy.elements.size();
    switch (copy.kind) {
        case INDI_Property_Snapshot::Number: {
            // The element count is fixed when the property is made, and each element is then
            // filled at its index in the snapshot, so the order is kept.
            INDI::PropertyNumber numbers(count);
            for (size_t i = 0; i < count; ++i) {
                const INDI_Element_Snapshot& e = copy.elements[i];
                numbers[i].fill(e.name.c_str(), e.label.c_str(), e.format.c_str(), e.minimum, e.maximum, e.step,
                                e.value);
            }
            // The timeout is 0 and the state idle because the snapshot carries neither. The switch
            // and text branches do the same.
            numbers.fill(copy.device.c_str(), copy.name.c_str(), copy.label.c_str(), copy.group.c_str(), permission,
                         0, IPS_IDLE);
            return numbers;
        }
        case INDI_Property_Snapshot::Switch: {
            INDI::PropertySwitch switches(count);
            for (size_t i = 0; i < count; ++i) {
                const INDI_Element_Snapshot& e = copy.elements[i];
                switches[i].fill(e.name.c_str(), e.label.c_str(), e.on ? ISS_ON : ISS_OFF);
            }
            // Undoes the mapping in Snapshot_Of; a rule that is neither At_Most_One nor
            // Any_Of_Many becomes ISR_1OFMANY.
            const ISRule rule = copy.rule == INDI_Property_Snapshot::At_Most_One   ? ISR_ATMOST1
                                : copy.rule == INDI_Property_Snapshot::Any_Of_Many ? ISR_NOFMANY
                                                                                   : ISR_1OFMANY;
            switches.fill(copy.device.c_str(), copy.name.c_str(), copy.label.c_str(), copy.group.c_str(), permission,
                          rule, 0, IPS_IDLE);
            return switches;
        }
        case INDI_Property_Snapshot::Text: {
            INDI::PropertyText texts(count);
            for (size_t i = 0; i < count; ++i) {
                const INDI_Element_Snapshot& e = copy.elements[i];
                texts[i].fill(e.name.c_str(), e.label.c_str(), e.text.c_str());
            }
            texts.fill(copy.device.c_str(), copy.name.c_str(), copy.label.c_str(), copy.group.c_str(), permission, 0,
                       IPS_IDLE);
            return texts;
        }
        // Snapshots of kind Other have no elements to rebuild from.
        default: return INDI::Property();
    }
}

}  // namespace Korvinex_INDI
