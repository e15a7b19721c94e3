/*
 * Keeps, by device and property name, a copy of the values last defined or reported, so that a
 * repeated definition can be told from a real change. Define compares the new copy with the held
 * one and then replaces it; Report replaces without comparing. Drop, Drop_Device and Forget remove
 * entries, after which the next Define of such a property yields New. The methods lock mutex_
 * themselves, so none may call another while holding it.
 */
#include "indi/defined_properties.h"

#include <cstring>

#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include "indi/property_cache.h"

namespace Korvinex_INDI {

namespace {

// A null text counts as empty, since strcmp must not be given a null pointer.
bool Same_Text(const char* a, const char* b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

template <typename Vector, typename Same_Element>
bool Same_Elements(const INDI::Property& a, const INDI::Property& b, Same_Element same) {
    // Elements are compared by position, so the same elements in another order count as different.
    // The size check keeps y[i] within range.
    const Vector x(a);
    const Vector y(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!Same_Text(x[i].getName(), y[i].getName()) || !same(x[i], y[i])) return false;
    return true;
}

}  // namespace

bool Same_Values(const INDI::Property& a, const INDI::Property& b) {
    // Two invalid properties are not the same. A change of state alone, such as busy to OK with
    // equal values, also makes them differ.
    if (!a.isValid() || !b.isValid() || a.getType() != b.getType() || a.getState() != b.getState()) return false;
    switch (a.getType()) {
        case INDI_NUMBER:
            return Same_Elements<INDI::PropertyNumber>(a, b, [](const auto& x, const auto& y) {
                return x.getValue() == y.getValue() && x.getMin() == y.getMin() && x.getMax() == y.getMax() &&
                       x.getStep() == y.getStep();
            });
        case INDI_SWITCH:
            return Same_Elements<INDI::PropertySwitch>(
                a, b, [](const auto& x, const auto& y) { return x.getState() == y.getState(); });
        case INDI_TEXT:
            return Same_Elements<INDI::PropertyText>(
                a, b, [](const auto& x, const auto& y) { return Same_Text(x.getText(), y.getText()); });
        default: return false;
    }
}

Defined_Properties::Definition Defined_Properties::Define(const INDI::Property& property) {
    if (!property.isValid() || property.getDeviceName() == nullptr || property.getName() == nullptr)
        return Definition::New;
    // Copied before the lock is taken, so that the lock covers only the comparison and the maps.
    INDI::Property copy = Copy_Property(property);
    std::lock_guard<std::mutex> lock(mutex_);
    Properties& held = devices_[property.getDeviceName()];
    const auto found = held.find(property.getName());
    if (found == held.end()) {
        held.emplace(property.getName(), copy);
        return Definition::New;
    }
    // A light or a BLOB has nothing to compare: its definition carries no
    // value worth telling.
    const bool changed = copy.isValid() && !Same_Values(found->second, copy);
    // For a light or a BLOB the copy is invalid; it is filed all the same so that Holds finds the
    // name, and a second definition is Unchanged.
    found->second = copy;
    return changed ? Definition::Changed : Definition::Unchanged;
}

void Defined_Properties::Report(const INDI::Property& property) {
    if (!property.isValid() || property.getDeviceName() == nullptr || property.getName() == nullptr) return;
    INDI::Property copy = Copy_Property(property);
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[property.getDeviceName()][property.getName()] = copy;
}

void Defined_Properties::Drop(const std::string& device, const std::string& property) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(device);
    if (found == devices_.end()) return;
    found->second.erase(property);
    // A device whose last property goes loses its entry too, so no empty maps pile up.
    if (found->second.empty()) devices_.erase(found);
}

void Defined_Properties::Drop_Device(const std::string& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.erase(device);
}

void Defined_Properties::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.clear();
}

bool Defined_Properties::Holds(const std::string& device, const std::string& property) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(device);
    return found != devices_.end() && found->second.count(property) != 0;
}

}  // namespace Korvinex_INDI
