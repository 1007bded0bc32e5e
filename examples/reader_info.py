#!/usr/bin/env python3
"""Opens a reader by its address through the installed reader library
(ctypes), prints its firmware version, runs one inventory round and prints
the EPC, antenna, signal strength and seen count of every tag read.

    python3 reader_info.py korvan://127.0.0.1:4001

The address says how to reach the reader: korvan://HOST[:PORT] (our own
protocol over TCP), llrp://HOST[:PORT] or serial:///dev/ttyUSB0?baud=115200.
Exit status 0 on success, 1 when the reader fails, 2 for bad usage.
"""
import ctypes
import sys

RFID_OK = 0
RFID_ANY_READER = 255
RFID_MAX_RECORDS_PER_FETCH = 16
RFID_READ_HAS_RSSI = 0x02
RFID_TAG_READ_EPC = 62
RFID_TAG_READ_DATA = 512


class TagRead(ctypes.Structure):
    """RFID_TagRead of RFID_StandardProtocol.h (version 1.2 and later). The library writes no more of each
    entry than the size set in the first one, so this layout keeps working with newer libraries."""
    _fields_ = [("size", ctypes.c_uint32),
                ("flags", ctypes.c_uint32),
                ("firstSeenUs", ctypes.c_int64),
                ("lastSeenUs", ctypes.c_int64),
                ("seenCount", ctypes.c_uint32),
                ("antenna", ctypes.c_uint16),
                ("rssi", ctypes.c_int16),
                ("pc", ctypes.c_uint16),
                ("channelIndex", ctypes.c_uint16),
                ("epcLength", ctypes.c_uint16),
                ("epc", ctypes.c_uint8 * RFID_TAG_READ_EPC),
                ("dataLength", ctypes.c_uint16),
                ("data", ctypes.c_uint8 * RFID_TAG_READ_DATA)]


def load_library():
    # The versioned name: found in the library path after installation (or through LD_LIBRARY_PATH).
    library = ctypes.CDLL("libRFID_StandardProtocol.so.1")
    int_p = ctypes.POINTER(ctypes.c_int)
    byte_p = ctypes.POINTER(ctypes.c_ubyte)
    signatures = {
        "RFID_GetLibraryVersion": [int_p, int_p, int_p],
        "RFID_Open": [ctypes.c_char_p, int_p],
        "RFID_Close": [ctypes.c_int],
        "Config_GetLocatorVersion": [ctypes.c_int, ctypes.c_int, byte_p, byte_p, ctypes.c_int],
        "GEN2_MultiTagInventory": [ctypes.c_int, ctypes.c_int, int_p, ctypes.c_int],
        "BufferM_GetTagReads": [ctypes.c_int, ctypes.c_int, ctypes.POINTER(TagRead), ctypes.c_int, int_p,
                                ctypes.c_int],
    }
    for name, arguments in signatures.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int
    library.RFID_ResultText.argtypes = [ctypes.c_int]
    library.RFID_ResultText.restype = ctypes.c_char_p  # static text, never freed
    return library


def library_version(library):
    major, minor, patch = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    library.RFID_GetLibraryVersion(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(patch))
    return major.value, minor.value, patch.value


class ReaderFailed(Exception):
    pass


def check(library, what, result):
    if result != RFID_OK:
        text = library.RFID_ResultText(result).decode()
        raise ReaderFailed(f"{what} failed: {text} (result {result})")


def print_reads(library, serial, socket):
    total = ctypes.c_int(0)
    check(library, "inventory", library.GEN2_MultiTagInventory(serial, socket, ctypes.byref(total), RFID_ANY_READER))
    reads = (TagRead * RFID_MAX_RECORDS_PER_FETCH)()
    while True:
        count = ctypes.c_int(0)
        reads[0].size = ctypes.sizeof(TagRead)
        check(library, "fetch", library.BufferM_GetTagReads(serial, socket, reads, len(reads), ctypes.byref(count),
                                                             RFID_ANY_READER))
        if count.value == 0:
            return  # the buffer is empty
        for read in reads[:count.value]:
            epc = bytes(read.epc[:read.epcLength]).hex().upper()
            rssi = f" rssi {read.rssi}" if read.flags & RFID_READ_HAS_RSSI else ""
            print(f"{epc} antenna {read.antenna}{rssi} seen {read.seenCount}")


def main(argv):
    if len(argv) != 2:
        print("usage: reader_info.py ADDRESS   (e.g. korvan://127.0.0.1:4001)", file=sys.stderr)
        return 2
    library = load_library()
    if library_version(library) < (1, 4, 0):
        print(f"reader_info.py: needs RFID_StandardProtocol 1.4 or later, found {library_version(library)}",
              file=sys.stderr)
        return 1
    handle = ctypes.c_int(0)
    try:
        check(library, "open", library.RFID_Open(argv[1].encode(), ctypes.byref(handle)))
        # A serial:// handle is passed as the serial handle of the calls, the others as the socket handle.
        serial, socket = (handle.value, 0) if argv[1].startswith("serial://") else (0, handle.value)
        try:
            major, minor = ctypes.c_ubyte(0), ctypes.c_ubyte(0)
            check(library, "version query",
                  library.Config_GetLocatorVersion(serial, socket, ctypes.byref(major), ctypes.byref(minor),
                                                   RFID_ANY_READER))
            print(f"firmware {major.value}.{minor.value:02d}")
            print_reads(library, serial, socket)
        finally:
            library.RFID_Close(handle.value)
    except ReaderFailed as failure:
        print(f"reader_info.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
