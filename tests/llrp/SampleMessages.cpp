/*
 * Builds sample LLRP messages as trees of named elements, one for each step of a reader connection
 * from the first event to closing and an error. Small helpers make the status, the plain responses
 * and the messages that carry just a spec id; larger functions build the nested ones.
 * sampleMessages pairs each message with a short name. The samples fit together: a response
 * repeats the message id of its request, and the spec ids set when a spec is added come back in
 * the later commands and in the tag report.
 */
#include "SampleMessages.h"

#include <array>
#include <cstdint>

namespace korvan::llrp::testing {

namespace {

Element param(std::string_view name) { return Element::parameter(name); }

// Without a description the ErrorDescription is still set, to an empty text, so the field is
// present in successful responses too.
Element status(std::string_view code, std::string_view description = {})
{
    return param("LLRPStatus").setEnum("StatusCode", code).setText("ErrorDescription", description);
}

// The status goes in first, and callers add their own parameters behind it. The id has to be the
// one used by the matching request, such as 5 for SET_READER_CONFIG and its response.
Element response(std::string_view name, std::uint32_t id)
{
    Element message = Element::message(name, id);
    message.add(status("M_Success"));
    return message;
}

// The two numbers are easy to swap: id is the message id, value the spec it acts on. ENABLE_ROSPEC
// with 7 and 1 is message 7 for ROSpec 1. In LLRP a spec id of 0 means all specs, which the two
// delete samples use.
Element withSpecId(std::string_view name, std::string_view field, std::uint32_t id, std::uint32_t value)
{
    return Element::message(name, id).set(field, value);
}

Element connectionEvent()
{
    Element message = Element::message("READER_EVENT_NOTIFICATION", 0);
    // add returns a reference to the child just stored. Throughout these functions a child is
    // completed before its parent gets another one; keep that order, since a later add to the same
    // parent could move the stored children.
    Element &data = message.add(param("ReaderEventNotificationData"));
    // The time is in microseconds and needs 64 bits, hence the ull suffix.
    data.add(param("UTCTimestamp").set("Microseconds", 1'765'000'000'000'000ull));
    data.add(param("ConnectionAttemptEvent").setEnum("Status", "Success"));
    return message;
}

Element capabilitiesResponse()
{
    Element message = response("GET_READER_CAPABILITIES_RESPONSE", 2);
    Element &general = message.add(param("GeneralDeviceCapabilities")
                                       .set("MaxNumberOfAntennaSupported", 4)
                                       .set("CanSetAntennaProperties", 0)
                                       .set("HasUTCClockCapability", 1)
                                       .set("DeviceManufacturerName", 0)
                                       .set("ModelName", 1)
                                       .setText("ReaderFirmwareVersion", "V5.12"));
    // Fields that may be negative go through setSigned, here and for gain, power and RSSI.
    general.add(param("ReceiveSensitivityTableEntry").set("Index", 1).setSigned("ReceiveSensitivityValue", 0));
    general.add(param("GPIOCapabilities").set("NumGPIs", 2).set("NumGPOs", 2));
    const std::array<std::uint8_t, 1> gen2{1};
    // One entry for each of the four antennas announced in MaxNumberOfAntennaSupported. ProtocolID
    // is a list of bytes here, so even a single protocol is passed as an array.
    for (std::uint16_t antenna = 1; antenna <= 4; ++antenna)
        general.add(param("PerAntennaAirProtocol").set("AntennaID", antenna).setBytes("ProtocolID", gen2));
    // The add_rospec sample stays within the ROSpec limits given here: one ROSpec, holding one
    // AISpec with one inventory parameter spec.
    message.add(param("LLRPCapabilities")
                    .set("MaxNumPriorityLevelsSupported", 7)
                    .set("MaxNumROSpecs", 1)
                    .set("MaxNumSpecsPerROSpec", 1)
                    .set("MaxNumInventoryParameterSpecsPerAISpec", 1)
                    .set("MaxNumAccessSpecs", 8)
                    .set("MaxNumOpSpecsPerAccessSpec", 1));
    Element &regulatory = message.add(
        param("RegulatoryCapabilities").set("CountryCode", 156).setEnum("CommunicationsStandard", "Unspecified"));
    Element &band = regulatory.add(param("UHFBandCapabilities"));
    // LLRP gives power in hundredths of a dBm: index 1 is (9 + 1) * 100 = 1000, or 10 dBm, and
    // index 23 is 3200, or 32 dBm. The TransmitPower fields of the configuration samples hold an
    // index into this table, not a power.
    for (std::uint16_t index = 1; index <= 23; ++index)
        band.add(param("TransmitPowerLevelTableEntry")
                     .set("Index", index)
                     .setSigned("TransmitPowerValue", (9 + index) * 100));
    Element &frequencies = band.add(param("FrequencyInformation").set("Hopping", 1));
    // Frequencies are in kHz, so the three hops lie 500 kHz apart, starting at 920.625 MHz.
    const std::array<std::uint32_t, 3> hops{920625, 921125, 921625};
    frequencies.add(param("FrequencyHopTable").set("HopTableID", 1).setItems("Frequency", hops));
    Element &modes = band.add(param("C1G2UHFRFModeTable"));
    // LLRP scales these fields: a PIEValue of 1500 is a ratio of 1.5, and the Tari limits are in
    // nanoseconds, 6.25 to 25 microseconds. With equal steps of 0 there is nothing between the two
    // limits.
    modes.add(param("C1G2UHFRFModeTableEntry")
                  .set("ModeIdentifier", 0)
                  .set("BDRValue", 640000)
                  .set("PIEValue", 1500)
                  .set("MinTariValue", 6250)
                  .set("MaxTariValue", 25000)
                  .set("StepTariValue", 0));
    message.add(param("C1G2LLRPCapabilities").set("CanSupportBlockWrite", 1).set("MaxNumSelectFiltersPerQuery", 1));
    return message;
}

Element readerConfigResponse()
{
    Element message = response("GET_READER_CONFIG_RESPONSE", 4);
    const std::array<std::uint8_t, 8> readerId{0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    message.add(param("Identification").setEnum("IDType", "EPC").setBytes("ReaderID", readerId));
    // The comparison sets AntennaConnected to 1 for antenna 1 and to 0 for antenna 2, so the
    // sample shows both states.
    for (std::uint16_t antenna = 1; antenna <= 2; ++antenna) {
        message.add(param("AntennaProperties")
                        .set("AntennaConnected", antenna == 1)
                        .set("AntennaID", antenna)
                        .setSigned("AntennaGain", 0));
        Element &config = message.add(param("AntennaConfiguration").set("AntennaID", antenna));
        // Index 21 in the power table above is (9 + 21) * 100 = 3000, or 30 dBm.
        config.add(param("RFTransmitter").set("HopTableID", 1).set("ChannelIndex", 1).set("TransmitPower", 21));
    }
    // The period is in milliseconds, so this is a keepalive every 10 seconds.
    message.add(param("KeepaliveSpec").setEnum("KeepaliveTriggerType", "Periodic").set("PeriodicTriggerValue", 10000));
    message.add(param("GPIPortCurrentState").set("GPIPortNum", 1).set("Config", 1).setEnum("State", "High"));
    message.add(param("GPOWriteData").set("GPOPortNumber", 1).set("GPOData", 1));
    return message;
}

// Uses other values than the configuration response, so the two cannot be mistaken for each other:
// power index 17, which is 26 dBm, a keepalive every 5 seconds, and output 2 instead of 1.
Element setReaderConfig()
{
    Element message = Element::message("SET_READER_CONFIG", 5);
    Element &config = message.add(param("AntennaConfiguration").set("AntennaID", 1));
    config.add(param("RFTransmitter").set("HopTableID", 1).set("ChannelIndex", 1).set("TransmitPower", 17));
    message.add(param("KeepaliveSpec").setEnum("KeepaliveTriggerType", "Periodic").set("PeriodicTriggerValue", 5000));
    message.add(param("GPOWriteData").set("GPOPortNumber", 2).set("GPOData", 1));
    return message;
}

Element addRoSpec()
{
    Element message = Element::message("ADD_ROSPEC", 6);
    // LLRP adds a ROSpec in the disabled state; the enable and start samples that follow refer to
    // the same ROSpecID 1.
    Element &spec =
        message.add(param("ROSpec").set("ROSpecID", 1).set("Priority", 0).setEnum("CurrentState", "Disabled"));
    Element &boundary = spec.add(param("ROBoundarySpec"));
    boundary.add(param("ROSpecStartTrigger").setEnum("ROSpecStartTriggerType", "Immediate"));
    // The duration is in milliseconds, so the ROSpec ends after half a second.
    boundary.add(
        param("ROSpecStopTrigger").setEnum("ROSpecStopTriggerType", "Duration").set("DurationTriggerValue", 500));
    const std::array<std::uint32_t, 2> antennas{1, 2};
    Element &ai = spec.add(param("AISpec").setItems("AntennaIDs", antennas));
    // The Null trigger sets no end of its own for the antenna part, which leaves the 500 ms of the
    // ROSpec as the limit.
    ai.add(param("AISpecStopTrigger").setEnum("AISpecStopTriggerType", "Null"));
    ai.add(param("InventoryParameterSpec")
               .set("InventoryParameterSpecID", 1)
               .setEnum("ProtocolID", "EPCGlobalClass1Gen2"));
    // A report is due after 100 tags or when the ROSpec ends, whichever comes first, so a run with
    // fewer tags still reports them.
    Element &report =
        spec.add(param("ROReportSpec").setEnum("ROReportTrigger", "Upon_N_Tags_Or_End_Of_ROSpec").set("N", 100));
    report.add(param("TagReportContentSelector")
                   .set("EnableAntennaID", 1)
                   .set("EnablePeakRSSI", 1)
                   .set("EnableFirstSeenTimestamp", 1)
                   .set("EnableTagSeenCount", 1)
                   .set("EnableAccessSpecID", 1));
    return message;
}

Element addAccessSpec()
{
    Element message = Element::message("ADD_ACCESSSPEC", 12);
    // AccessSpec 3 works together with ROSpec 1, and the enable sample and the tag report use the
    // same 3. In LLRP an AntennaID of 0 stands for all antennas.
    Element &spec = message.add(param("AccessSpec")
                                    .set("AccessSpecID", 3)
                                    .set("AntennaID", 0)
                                    .setEnum("ProtocolID", "EPCGlobalClass1Gen2")
                                    .set("CurrentState", 0)
                                    .set("ROSpecID", 1));
    // The spec is used up after one operation.
    spec.add(param("AccessSpecStopTrigger")
                 .setEnum("AccessSpecStopTrigger", "Operation_Count")
                 .set("OperationCountValue", 1));
    Element &command = spec.add(param("AccessCommand"));
    // Only the first 12 bits count, so the tag data is 0x300 under the mask 0xFFF. Bank 1 is EPC
    // memory, and pointer 32 skips the 16-bit CRC and the 16-bit PC to land on the first EPC bit.
    // The EPC in fullTagReport starts with 30 08 and so matches.
    const std::array<std::uint8_t, 2> epcPrefix{0x30, 0x08};
    // The second add is called on the new C1G2TagSpec, so the target pattern ends up inside it and
    // not beside it.
    command.add(param("C1G2TagSpec"))
        .add(param("C1G2TargetTag")
                 .set("MB", 1)
                 .set("Match", 1)
                 .set("Pointer", 32)
                 .setBits("TagMask", std::array<std::uint8_t, 2>{0xFF, 0xF0}, 12)
                 .setBits("TagData", epcPrefix, 12));
    // Bank 3 is user memory; the read covers words 0 and 1, and the report below answers with two
    // words. The OpSpecIDs 1 to 4 of read, write, lock and kill link each operation to its result
    // there.
    command.add(param("C1G2Read")
                    .set("OpSpecID", 1)
                    .set("AccessPassword", 0x12345678)
                    .set("MB", 3)
                    .set("WordPointer", 0)
                    .set("WordCount", 2));
    // Items are handed over as 32-bit values although WriteData holds 16-bit words, so each must
    // stay below 0x10000. They go to words 2 and 3, right behind the two words read.
    const std::array<std::uint32_t, 2> words{0xCAFE, 0xBEEF};
    command.add(param("C1G2Write").set("OpSpecID", 2).set("MB", 3).set("WordPointer", 2).setItems("WriteData", words));
    Element &lock = command.add(param("C1G2Lock").set("OpSpecID", 3).set("AccessPassword", 0x12345678));
    lock.add(param("C1G2LockPayload").setEnum("Privilege", "Read_Write").setEnum("DataField", "EPC_Memory"));
    command.add(param("C1G2Kill").set("OpSpecID", 4).set("KillPassword", 0x87654321));
    spec.add(param("AccessReportSpec").setEnum("AccessReportTrigger", "End_Of_AccessSpec"));
    return message;
}

// Three tags with three EPC lengths: 96 bits with its own parameter type, then 128 and 12 bits as
// EPCData, which has to carry its bit count.
Element roAccessReport()
{
    Element message = Element::message("RO_ACCESS_REPORT", 0);
    message.add(fullTagReport());
    // EPCData of 128 bits and of an odd bit length.
    const std::array<std::uint8_t, 16> epc128{0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x08,
                                              0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04};
    Element &longEpc = message.add(param("TagReportData"));
    longEpc.add(param("EPCData").setBits("EPC", epc128, 128));
    longEpc.add(param("AntennaID").set("AntennaID", 2));
    longEpc.add(param("PeakRSSI").setSigned("PeakRSSI", -71));
    Element &oddEpc = message.add(param("TagReportData"));
    // 12 bits fill one and a half bytes: the EPC is ABC, and the low four bits of 0xC0 only pad
    // the last byte.
    oddEpc.add(param("EPCData").setBits("EPC", std::array<std::uint8_t, 2>{0xAB, 0xC0}, 12));
    oddEpc.add(param("AntennaID").set("AntennaID", 3));
    return message;
}

} // namespace

// Shared by roAccessReport and callers outside this file. It answers the access spec above with
// one result per operation, two of them successful and two failed.
Element fullTagReport()
{
    const std::array<std::uint8_t, 12> epc{0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x01};
    Element report = param("TagReportData");
    // EPC_96 has a fixed length of 12 bytes, so no bit count is passed.
    report.add(param("EPC_96").setBytes("EPC", epc));
    report.add(param("ROSpecID").set("ROSpecID", 1));
    report.add(param("AntennaID").set("AntennaID", 1));
    report.add(param("PeakRSSI").setSigned("PeakRSSI", -58));
    report.add(param("ChannelIndex").set("ChannelIndex", 5));
    report.add(param("FirstSeenTimestampUTC").set("Microseconds", 1'765'000'000'123'456ull));
    // 100'000 microseconds after the first sighting, so the tag was seen over a tenth of a second.
    report.add(param("LastSeenTimestampUTC").set("Microseconds", 1'765'000'000'223'456ull));
    report.add(param("TagSeenCount").set("TagCount", 3));
    // The top five bits of the PC give the EPC length in words: 0x3000 >> 11 is 6, and 6 words are
    // the 96 bits above.
    report.add(param("C1G2_PC").set("PC_Bits", 0x3000));
    report.add(param("AccessSpecID").set("AccessSpecID", 3));
    const std::array<std::uint32_t, 2> data{0x1122, 0x3344};
    report.add(
        param("C1G2ReadOpSpecResult").setEnum("Result", "Success").set("OpSpecID", 1).setItems("ReadData", data));
    // The failed write names a locked memory and the failed kill a silent tag, so two different
    // error results are covered next to the successes.
    report.add(param("C1G2WriteOpSpecResult").setEnum("Result", "Tag_Memory_Locked_Error").set("OpSpecID", 2));
    report.add(param("C1G2LockOpSpecResult").setEnum("Result", "Success").set("OpSpecID", 3));
    report.add(param("C1G2KillOpSpecResult").setEnum("Result", "No_Response_From_Tag").set("OpSpecID", 4));
    return report;
}

// The list follows the course of a connection: event, capabilities, configuration, ROSpec,
// AccessSpec, report, keepalive and closing. Names ending in _all pass spec id 0.
std::vector<Sample> sampleMessages()
{
    // Built ahead of the list because its ParameterError has to be added inside the status,
    // through the reference that add returns.
    Element error = Element::message("ERROR_MESSAGE", 99);
    Element &errorStatus = error.add(status("M_UnsupportedMessage", "unsupported message type 900"));
    errorStatus.add(param("ParameterError").set("ParameterType", 177).setEnum("ErrorCode", "P_MissingParameter"));
    return {
        {"reader_event_connection", connectionEvent()},
        {"get_reader_capabilities", Element::message("GET_READER_CAPABILITIES", 2).setEnum("RequestedData", "All")},
        {"get_reader_capabilities_response", capabilitiesResponse()},
        {"get_reader_config", Element::message("GET_READER_CONFIG", 4).setEnum("RequestedData", "All")},
        {"get_reader_config_response", readerConfigResponse()},
        {"set_reader_config", setReaderConfig()},
        {"set_reader_config_response", response("SET_READER_CONFIG_RESPONSE", 5)},
        {"add_rospec", addRoSpec()},
        {"add_rospec_response", response("ADD_ROSPEC_RESPONSE", 6)},
        {"enable_rospec", withSpecId("ENABLE_ROSPEC", "ROSpecID", 7, 1)},
        {"start_rospec", withSpecId("START_ROSPEC", "ROSpecID", 8, 1)},
        {"stop_rospec", withSpecId("STOP_ROSPEC", "ROSpecID", 9, 1)},
        {"disable_rospec", withSpecId("DISABLE_ROSPEC", "ROSpecID", 10, 1)},
        {"delete_rospec_all", withSpecId("DELETE_ROSPEC", "ROSpecID", 11, 0)},
        {"delete_rospec_response", response("DELETE_ROSPEC_RESPONSE", 11)},
        {"add_accessspec", addAccessSpec()},
        {"enable_accessspec", withSpecId("ENABLE_ACCESSSPEC", "AccessSpecID", 13, 3)},
        {"delete_accessspec_all", withSpecId("DELETE_ACCESSSPEC", "AccessSpecID", 14, 0)},
        {"delete_accessspec_response", response("DELETE_ACCESSSPEC_RESPONSE", 14)},
        {"ro_access_report", roAccessReport()},
        {"keepalive", Element::message("KEEPALIVE", 20)},
        {"keepalive_ack", Element::message("KEEPALIVE_ACK", 20)},
        {"close_connection", Element::message("CLOSE_CONNECTION", 21)},
        {"close_connection_response", response("CLOSE_CONNECTION_RESPONSE", 21)},
        {"error_message", error},
    };
}

} // namespace korvan::llrp::testing
