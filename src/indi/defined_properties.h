#pragma once
// What the client library has told a client of every device's properties:
// which properties it defined (and did not delete since) and, for number,
// switch and text properties, the values last defined or reported.
//
// The library calls newProperty only for a property it does not hold; it
// takes the definition of a property it holds for a duplicate and says
// nothing. A definition of a property the client already holds therefore
// means that the library had lost the device behind the client's back and
// is building it anew from a new description the server sent (see
// indi_client::removeDevice): nothing the device did is new in it, except
// values that changed while the library refused the device's reports.
//
// Filled on the client's listening thread; the lock only guards against the
// end of a server connection reported from the user-interface thread.

#include <map>
#include <mutex>
#include <string>

#include <libindi/indiproperty.h>

namespace Korvinex_INDI {

class Defined_Properties {
public:
    enum class Definition {
        New,        // the client did not hold the property
        Unchanged,  // defined again with the values last reported
        Changed,    // defined again with other values or another state
    };

    // Files the definition and tells what it is; an invalid property, or one
    // without a device or a name, is New and filed nowhere.
    Definition Define(const INDI::Property& property);
    // Files the values of a report of a property defined before (a report of
    // a property never defined is filed as its definition).
    void Report(const INDI::Property& property);
    void Drop(const std::string& device, const std::string& property);
    void Drop_Device(const std::string& device);
    void Forget();

    bool Holds(const std::string& device, const std::string& property) const;

private:
    // The copy of a number, switch or text property; an invalid property for
    // a light or a BLOB, whose values are not compared.
    using Properties = std::map<std::string, INDI::Property>;
    mutable std::mutex mutex_;
    std::map<std::string, Properties> devices_;
};

// Whether two properties of a kind the copies are made of (number, switch,
// text) have the same state and elements with the same names and values
// (and, for numbers, the same limits and step).
bool Same_Values(const INDI::Property& a, const INDI::Property& b);

}  // namespace Korvinex_INDI
