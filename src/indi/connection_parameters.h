#pragma once
// How an INDI device is attached, as its driver describes it: the driver's
// name, executable, version and kind, its connection modes, and the serial
// port and baud rate or the network address and protocol. The connection
// parameters dialog owns one record, asks a client to fill it from the device
// and to send the user's choices back.

#include <cstdint>
#include <string>
#include <vector>

struct Connection_Parameters {
    std::vector<std::string> Baud_Rates;        // DEVICE_BAUD_RATE element names
    std::vector<std::string> Connection_Modes;  // CONNECTION_MODE element labels
    std::string Driver_Name = "Error";
    std::string Driver_Exec = "Error";
    std::string Driver_Version = "Error";
    std::string Interface = "Error";    // "Mount Device", "Camera Device", ...
    std::string Address = "Error";      // DEVICE_ADDRESS ADDRESS (network)
    std::string Port = "Error";         // DEVICE_ADDRESS PORT (network)
    std::string Serial_Port = "Error";  // DEVICE_PORT PORT (serial)
    int32_t Baud_Index = -1;
    int32_t Mode = -1;      // 0 network, 1 serial, 2 USB; -1 not yet read
    int32_t Protocol = -1;  // 0 TCP, 1 the other one (UDP)
    int32_t Connection_Mode_Index = -1;
    bool Mode_Only = false;  // applying sends only the connection mode
};

// The values of Connection_Parameters::Mode.
enum Connection_Mode_Kind : int32_t {
    Connection_Network = 0,
    Connection_Serial = 1,
    Connection_Usb = 2,
};
