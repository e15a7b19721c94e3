// The test program's session bus: its own, alive as long as the program
// runs, whatever display the test points DISPLAY at and stops. A bus that
// came with a display (dbus-launch starts one for the display DISPLAY names
// when none is set) ends with it, and GDBus then ends the program with
// SIGTERM however its tests went.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/private_display.h"

namespace kvx_test {
namespace {

TEST(Test_Session_Bus, OutlivesAPrivateDisplayTheTestStops) {
    Private_Display display;
    display.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // The program's shared connection, made while DISPLAY names the private
    // server, as the toolkit's libraries make it when they first want it.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << "no session bus: " << error->message;
    display.TearDown();
    // The bus still answers once the server has gone.
    GVariant* id = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                               G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    EXPECT_NE(id, nullptr) << "the bus went with the display: " << (error != nullptr ? error->message : "");
    if (id != nullptr) g_variant_unref(id);
    if (error != nullptr) g_error_free(error);
    EXPECT_FALSE(g_dbus_connection_is_closed(bus));
    g_object_unref(bus);
}

}  // namespace
}  // namespace kvx_test
