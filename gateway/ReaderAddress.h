#pragma once
#include <string>
#include <string_view>

// The addresses of the gateway's file, checked before anything connects.

// Why a reader address is not one RFID_Open takes (korvan://A.B.C.D[:PORT],
// llrp://A.B.C.D[:PORT], serial:///PATH[?baud=RATE]); empty when it is.
std::string ReaderAddressProblem(std::string_view address);

// "korvan", "llrp" or "serial": the scheme of a checked reader address.
std::string_view ReaderAddressScheme(std::string_view address);

// Why a broker URL is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty when it is.
std::string BrokerUrlProblem(std::string_view url);

// The same broker as the MQTT library names it: tcp://HOST:PORT or ssl://HOST:PORT (1883 and 8883 by default).
std::string BrokerServerUri(std::string_view url);
bool BrokerUsesTls(std::string_view url);
