#pragma once
#include <string>
#include <string_view>

// The broker URL of the gateway's file, checked before anything connects. (Reader addresses are the
// library's, reader/Address.h.)

// Why a broker URL is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty when it is.
std::string BrokerUrlProblem(std::string_view url);

// The same broker as the MQTT library names it: tcp://HOST:PORT or ssl://HOST:PORT (1883 and 8883 by default).
std::string BrokerServerUri(std::string_view url);
bool BrokerUsesTls(std::string_view url);
