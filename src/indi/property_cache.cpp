/*
 * Keeps private copies of device properties in a map behind one mutex, so that callbacks and
 * operations on different threads share no property object. Keep files a copy, Refresh and
 * Replace_Sent both go through Replace to swap in a newer one, and Number, Switch and Text go
 * through Find to hand out a further copy. A property must have been kept before it can be
 * refreshed: Replace does not create entries.
 */
#include "indi/property_cache.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/log.h"

namespace Korvinex_INDI {

namespace {

// The new property is sized first, then its elements are filled one by one, then the property's
// own fields. It has element storage of its own, so values the library writes later do not reach
// it.
INDI::Property Copy_Number(const INDI::PropertyNumber& source) {
    INDI::PropertyNumber copy(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const INDI::WidgetView<INumber>& from = source[i];
        copy[i].fill(from.getName(), from.getLabel(), from.getFormat(), from.getMin(), from.getMax(),
                     from.getStep(), from.getValue());
    }
    copy.fill(source.getDeviceName(), source.getName(), source.getLabel(), source.getGroupName(),
              source.getPermission(), source.getTimeout(), source.getState());
    return copy;
}

INDI::Property Copy_Switch(const INDI::PropertySwitch& source) {
    INDI::PropertySwitch copy(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const INDI::WidgetView<ISwitch>& from = source[i];
        copy[i].fill(from.getName(), from.getLabel(), from.getState());
    }
    copy.fill(source.getDeviceName(), source.getName(), source.getLabel(), source.getGroupName(),
              source.getPermission(), source.getRule(), source.getTimeout(), source.getState());
    return copy;
}

INDI::Property Copy_Text(const INDI::PropertyText& source) {
    INDI::PropertyText copy(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const INDI::WidgetView<IText>& from = source[i];
        // A null text is stored as an empty string, so a copied element always has text to read.
        copy[i].fill(from.getName(), from.getLabel(), from.getText() != nullptr ? from.getText() : "");
    }
    copy.fill(source.getDeviceName(), source.getName(), source.getLabel(), source.getGroupName(),
              source.getPermission(), source.getTimeout(), source.getState());
    return copy;
}

std::string Key_Of(const INDI::Property& property, const std::string& key) {
    return key.empty() ? std::string(property.getName()) : key;
}

}  // namespace

// Light and BLOB properties fall to the default and give an invalid property, which Keep and
// Replace take as a sign to leave the map alone.
INDI::Property Copy_Property(const INDI::Property& property) {
    if (!property.isValid()) return INDI::Property();
    switch (property.getType()) {
        case INDI_NUMBER: return Copy_Number(INDI::PropertyNumber(property));
        case INDI_SWITCH: return Copy_Switch(INDI::PropertySwitch(property));
        case INDI_TEXT: return Copy_Text(INDI::PropertyText(property));
        default: return INDI::Property();
    }
}

int32_t Truncate_To_Int(double value) {
    // Tested first because a NaN fails both range comparisons below and would reach the cast,
    // which is undefined for it. Otherwise 3.9 gives 3, -3.9 gives -3 and 3e9 is held at
    // 2147483647.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::string Element_Text(const IText* element) {
    return element != nullptr && element->text != nullptr ? std::string(element->text) : std::string();
}

void Throw_Logged(const std::string& tag, const std::string& text, int colour) {
    Log_Line(tag + text, colour);
    throw std::runtime_error(text);
}

// ---- The copies ----

void Property_Cache::Keep(const INDI::Property& property, const std::string& key) {
    // The copy is made before the lock is taken, which keeps the lock short. Storing a fresh Entry
    // also sets the report count back to 0 when the key was already in use.
    INDI::Property copy = Copy_Property(property);
    if (!copy.isValid()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[Key_Of(property, key)] = Entry{copy, 0};
}

bool Property_Cache::Replace(const INDI::Property& property, const std::string& key, bool report) {
    INDI::Property copy = Copy_Property(property);
    if (!copy.isValid()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(Key_Of(property, key));
    if (found == entries_.end()) return false;
    const INDI::Property& kept = found->second.copy;
    // Two names may share one key, so a report is taken only if name, device and type all match
    // the kept copy. Otherwise a report of one property would overwrite the other.
    if (!kept.isNameMatch(property.getName()) || std::string(kept.getDeviceName()) != property.getDeviceName() ||
        kept.getType() != copy.getType())
        return false;
    // The handle is swapped and the old property's contents stay as they were, so a Find that has
    // already taken the old handle can go on copying it without the lock.
    found->second.copy = copy;
    if (report) ++found->second.reports;
    return true;
}

bool Property_Cache::Refresh(const INDI::Property& property, const std::string& key) {
    return Replace(property, key, true);
}

void Property_Cache::Replace_Sent(const INDI::Property& property, const std::string& key) {
    Replace(property, key, false);
}

void Property_Cache::Drop_Property(const std::string& property_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Walks the whole map because the key may differ from the property's name. Erasing invalidates
    // the current iterator, so the loop goes on from the one erase returns.
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->second.copy.isNameMatch(property_name))
            entry = entries_.erase(entry);
        else
            ++entry;
    }
}

void Property_Cache::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

// An unknown key, another type, another device or an empty device name all give an invalid
// property.
INDI::Property Property_Cache::Find(const std::string& key, const std::string& device, INDI_PROPERTY_TYPE type) const {
    INDI::Property kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(key);
        if (found == entries_.end()) return INDI::Property();
        kept = found->second.copy;
    }
    // A kept copy is never changed, so it is copied outside the lock.
    if (kept.getType() != type || device.empty() || device != kept.getDeviceName()) return INDI::Property();
    return Copy_Property(kept);
}

bool Property_Cache::Has(const std::string& key, const std::string& device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    return found != entries_.end() && !device.empty() && device == found->second.copy.getDeviceName();
}

INDI::PropertyNumber Property_Cache::Number(const std::string& key, const std::string& device) const {
    return INDI::PropertyNumber(Find(key, device, INDI_NUMBER));
}

INDI::PropertySwitch Property_Cache::Switch(const std::string& key, const std::string& device) const {
    return INDI::PropertySwitch(Find(key, device, INDI_SWITCH));
}

INDI::PropertyText Property_Cache::Text(const std::string& key, const std::string& device) const {
    return INDI::PropertyText(Find(key, device, INDI_TEXT));
}

// Lets a caller tell a real report from its own send: after Keep the count is 0, two Refresh calls
// make it 2, and a Replace_Sent leaves it at 2. An unknown key also gives 0.
uint64_t Property_Cache::Reports(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    return found != entries_.end() ? found->second.reports : 0;
}

}  // namespace Korvinex_INDI
