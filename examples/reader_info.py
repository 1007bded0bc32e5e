#!/usr/bin/env python3
"""Connects to a reader over TCP through the installed reader library
(ctypes), prints its firmware version, runs one inventory round and prints
the EPC, antenna and RSSI of every read.

    python3 reader_info.py 127.0.0.1 4001

Exit status 0 on success, 1 when the reader fails, 2 for bad usage.
"""
import ctypes
import sys

RFID_OK = 0
RFID_ANY_READER = 255
RFID_TAG_RECORD_DATA = 512
RFID_MAX_RECORDS_PER_FETCH = 16


class TagRecord(ctypes.Structure):
    """RFID_TagRecord of RFID_StandardProtocol.h."""
    _fields_ = [("length", ctypes.c_int32),
                ("rssi", ctypes.c_int32),
                ("data", ctypes.c_ubyte * RFID_TAG_RECORD_DATA)]


def load_library():
    # The versioned name: found in the library path after installation (or through LD_LIBRARY_PATH).
    library = ctypes.CDLL("libRFID_StandardProtocol.so.1")
    int_p = ctypes.POINTER(ctypes.c_int)
    byte_p = ctypes.POINTER(ctypes.c_ubyte)
    signatures = {
        "Socket_ConnectSocket": [int_p, ctypes.c_char_p, ctypes.c_int],
        "Socket_CloseSocket": [ctypes.c_int],
        "Config_GetLocatorVersion": [ctypes.c_int, ctypes.c_int, byte_p, byte_p, ctypes.c_int],
        "GEN2_MultiTagInventory": [ctypes.c_int, ctypes.c_int, int_p, ctypes.c_int],
        "BufferM_GetTagData": [ctypes.c_int, ctypes.c_int, int_p, ctypes.c_void_p, ctypes.c_int],
    }
    for name, arguments in signatures.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int
    library.RFID_ResultText.argtypes = [ctypes.c_int]
    library.RFID_ResultText.restype = ctypes.c_char_p  # static text, never freed
    return library


class ReaderFailed(Exception):
    pass


def check(library, what, result):
    if result != RFID_OK:
        text = library.RFID_ResultText(result).decode()
        raise ReaderFailed(f"{what} failed: {text} (result {result})")


def print_reads(library, socket):
    total = ctypes.c_int(0)
    check(library, "inventory", library.GEN2_MultiTagInventory(0, socket, ctypes.byref(total), RFID_ANY_READER))
    records = (TagRecord * RFID_MAX_RECORDS_PER_FETCH)()
    fetched = 0
    while fetched < total.value:
        count = ctypes.c_int(0)
        check(library, "fetch", library.BufferM_GetTagData(0, socket, ctypes.byref(count), records, RFID_ANY_READER))
        if count.value == 0:
            break
        for record in records[:count.value]:
            if not 2 <= record.length <= RFID_TAG_RECORD_DATA:
                raise ReaderFailed(f"record length {record.length}")
            epc = bytes(record.data[:record.length - 1]).hex().upper()
            print(f"{epc} antenna {record.data[record.length - 1]} rssi {record.rssi}")
        fetched += count.value


def main(argv):
    if len(argv) != 3:
        print("usage: reader_info.py HOST PORT", file=sys.stderr)
        return 2
    library = load_library()
    socket = ctypes.c_int(0)
    try:
        check(library, "connect", library.Socket_ConnectSocket(ctypes.byref(socket), argv[1].encode(), int(argv[2])))
        try:
            major, minor = ctypes.c_ubyte(0), ctypes.c_ubyte(0)
            check(library, "version query",
                  library.Config_GetLocatorVersion(0, socket.value, ctypes.byref(major), ctypes.byref(minor),
                                                   RFID_ANY_READER))
            print(f"firmware {major.value}.{minor.value:02d}")
            print_reads(library, socket.value)
        finally:
            library.Socket_CloseSocket(socket.value)
    except ReaderFailed as failure:
        print(f"reader_info.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
