#pragma once
// What the test drivers do alike with a new value for one of their plain
// properties: take it and report the property Ok.

#include <cstring>
#include <initializer_list>

#include <libindi/indidevapi.h>

namespace kvx_test_driver {

// False when none of the properties has the name.
inline bool Take_Numbers(std::initializer_list<INumberVectorProperty*> vectors, const char* name, double values[],
                         char* names[], int n) {
    for (INumberVectorProperty* vector : vectors)
        if (std::strcmp(name, vector->name) == 0) {
            IUUpdateNumber(vector, values, names, n);
            vector->s = IPS_OK;
            IDSetNumber(vector, nullptr);
            return true;
        }
    return false;
}

inline bool Take_Switches(std::initializer_list<ISwitchVectorProperty*> vectors, const char* name, ISState* states,
                          char* names[], int n) {
    for (ISwitchVectorProperty* vector : vectors)
        if (std::strcmp(name, vector->name) == 0) {
            IUUpdateSwitch(vector, states, names, n);
            vector->s = IPS_OK;
            IDSetSwitch(vector, nullptr);
            return true;
        }
    return false;
}

}  // namespace kvx_test_driver
