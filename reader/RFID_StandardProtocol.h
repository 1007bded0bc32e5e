/* SPDX-License-Identifier: Apache-2.0 */
/*
 * RFID_StandardProtocol: the reader protocol library.
 *
 * Plain C interface (C99), usable from C, C++ and foreign-function callers
 * such as Python's ctypes; link with -lRFID_StandardProtocol (pkg-config
 * RFID_StandardProtocol). Typical use: RFID_Open an address, run
 * GEN2_MultiTagInventory, fetch the reads with BufferM_GetTagReads until it
 * gives none, RFID_Close the handle.
 *
 * Results: every function returns a signed 32-bit result: 0 (RFID_OK) means
 * success and any other value failure (enum RFID_Result below, and
 * RFID_ResultText for a text), except Serial_CloseSeries, which returns
 * non-zero on success. Output arguments hold the call's answer only when it
 * returns RFID_OK.
 *
 * Handles: reader commands take the connection handles first (serial handle,
 * socket handle; exactly one of them is non-zero while a connection is open)
 * and the reader address last (255 addresses any reader). Handles are small
 * positive integers; 0 is never a valid handle, and a command with (0, 0), a
 * closed handle or a handle of the wrong kind fails at once with
 * RFID_ERR_HANDLE. A handle is valid from its open to its close; the library
 * holds at most 64 open at once (an open beyond them fails with
 * RFID_ERR_CONNECTION).
 *
 * Memory: the caller owns every buffer it passes, and allocates it with the
 * size the call's comment gives; the library writes into it only during the
 * call and keeps no pointer to it afterwards. Strings passed in are
 * NUL-terminated and only read during the call. The texts the library returns
 * (RFID_ResultText) are static: never freed, valid while the library is loaded.
 *
 * Every call is bounded in time: see RFID_SetTimeouts for the defaults.
 * The wire protocols spoken to the reader are described in docs/protocol.md
 * (our own) and docs/llrp.md (LLRP).
 *
 * Threads: calls on different handles may run on different threads at the
 * same time; calls on one handle must not overlap (the caller serialises
 * them, closing the handle and RFID_SetHandleTimeouts included). Opening
 * connections, RFID_SetTimeouts, RFID_GetLibraryVersion and RFID_ResultText
 * may run on any thread at any time. (The handle table is guarded by a mutex
 * and the time-outs, the defaults and each handle's own, are atomic.) An LLRP
 * connection answers its reader's keepalives on a thread of its own while no
 * call runs on it; calls never see that thread. The library installs no
 * signal handlers; a reader that hangs up never raises SIGPIPE.
 *
 * Frame trace: with KORVAN_TRACE=1 in the environment when the library is
 * loaded, it writes every frame it sends to a reader and every frame it
 * receives to standard error, one line each (docs/protocol.md, "Frame trace"):
 *   korvan-trace 7.328 ms -> korvan A5 FF 01 01 00 00 27 0A
 */
#ifndef RFID_STANDARD_PROTOCOL_H
#define RFID_STANDARD_PROTOCOL_H

#include <stdint.h>

/* The library exports these functions and nothing else; it is built with RFID_BUILDING_LIBRARY defined. */
#if defined(_WIN32)
#if defined(RFID_BUILDING_LIBRARY)
#define RFID_API __declspec(dllexport)
#else
#define RFID_API __declspec(dllimport)
#endif
#else
#define RFID_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the buffers the calls below fill or read; the caller allocates them. */
enum {
    RFID_TAG_RECORD_SIZE = 520,      /* one tag data record in the fetch buffer */
    RFID_TAG_RECORD_DATA = 512,      /* data bytes of one record */
    RFID_MAX_RECORDS_PER_FETCH = 16, /* BufferM_GetTagData never returns more */
    RFID_SINGLE_TAG_BUFFER = 100,    /* data buffer of GEN2_SecRead / GEN2_SecWrite */
    RFID_MAX_FREQ_POINTS = 124,      /* entries of the frequency point arrays */
    RFID_ANY_READER = 255            /* reader address that every reader answers */
};

/* Results. 0 is success; a positive value below 100 is a status code of our
 * own protocol that the reader answered (docs/protocol.md), 100 and above an
 * LLRP status code (see below); a negative value is a failure the library
 * found itself. Serial_CloseSeries alone returns non-zero on success.
 * RFID_ResultText names each of them. */
enum RFID_Result {
    RFID_OK = 0,
    RFID_ERR_ARGUMENT = -1,      /* null pointer, negative or oversized count, value that does not fit */
    RFID_ERR_HANDLE = -2,        /* handles (0, 0), both non-zero, closed, or of the wrong kind */
    RFID_ERR_TIMEOUT = -3,       /* no reply within the reply time-out (or connect time-out) */
    RFID_ERR_CONNECTION = -4,    /* cannot open, or the connection broke */
    RFID_ERR_REPLY = -5,         /* the reply broke the protocol (bad layout, record out of bounds) */
    RFID_ERR_NOT_ANSWERING = -6, /* failed at once, nothing sent: the reader has not answered since a call on
                                    this connection timed out (see "Not answering" below) */
    RFID_ERR_UNSUPPORTED = -7,   /* failed at once, nothing sent: the reader's protocol has no standard message for
                                    this call or cannot take this value (LLRP: see docs/llrp.md) */
    RFID_ERR_REFUSED = -8,       /* the reader refused the connection: another client is connected (LLRP: its
                                    refusal; our own protocol: the reader closed a new connection before it
                                    answered the first command) */
    RFID_ERR_NO_LISTENER = -9,   /* opening: nothing listens at the address and port (connection refused) */
    RFID_ERR_NO_DEVICE = -10,    /* opening: no such serial device */
    RFID_ERR_NO_HOST = -11,      /* opening: the host name has no address (the lookup failed; 1.4.0 and later) */
    RFID_ERR_NO_PORT = -12       /* failed at once, nothing sent: the reader has no antenna port of that number
                                    (Config_SetPortRfPower, Config_GetPortRfPower; 1.4.0 and later) */
};
/* An open that fails for another reason (not a terminal, no route, ...) returns RFID_ERR_CONNECTION, as did every
 * failed open before RFID_ERR_NO_LISTENER, RFID_ERR_NO_DEVICE and RFID_ERR_NO_HOST were told apart: a caller that
 * treats any non-zero result of an open as failure needs no change. */

/* Over LLRP a positive result is the reader's LLRPStatus code (100 and above)
 * from an ERROR_MESSAGE or a response, or, for a tag operation, the status
 * code of our own protocol that the result of its access operation maps to
 * (docs/llrp.md). */

/* A short English text for a result: "success", each RFID_ERR_* failure, our
 * own protocol's status codes, and LLRP status codes by their LLRP name with an
 * explanation ("M_ParameterError: ..."); "unknown result code" for any other
 * value. Never NULL; the text is static and is not to be freed. */
RFID_API const char *RFID_ResultText(int result);

/* The version of the library this header belongs to (1.4.0 and later), for testing at compile time whether
 * a call is there, e.g. #if RFID_VERSION_MAJOR == 1 && RFID_VERSION_MINOR >= 4 for RFID_Close; each call's
 * comment names the version that brought it when that is after 1.1. At run time RFID_GetLibraryVersion
 * gives the version of the library loaded, which may be newer than the header a program was built with. */
#define RFID_VERSION_MAJOR 1
#define RFID_VERSION_MINOR 4
#define RFID_VERSION_PATCH 0

/* The library's version (1.2.0 and later): major.minor.patch of the file libRFID_StandardProtocol.so.M.m.p.
 * The major version changes only when the C interface breaks; new functions raise the minor one.
 * Returns RFID_ERR_ARGUMENT when a pointer is NULL. */
RFID_API int RFID_GetLibraryVersion(int *major, int *minor, int *patch);

/* Wire protocols (RFID_GetProtocol). */
enum { RFID_PROTOCOL_KORVAN = 0, RFID_PROTOCOL_LLRP = 1 };

/* Default time-outs in milliseconds (also the values RFID_SetTimeouts restores with 0). */
enum {
    RFID_DEFAULT_CONNECT_TIMEOUT_MS = 3000, /* TCP connect */
    RFID_DEFAULT_REPLY_TIMEOUT_MS = 2000    /* each reply frame */
};

/*
 * Not answering. Once a command on a connection has returned RFID_ERR_TIMEOUT,
 * the connection is "not answering": later commands on it fail at once with
 * RFID_ERR_NOT_ANSWERING and send nothing, so that a silent reader costs its
 * caller one reply time-out and not one per command. At most once every
 * RFID_PROBE_INTERVAL_MS (counted from the end of the last failed wait) a
 * command first sends a probe (Config_GetLocatorVersion's request; over LLRP a
 * GET_READER_CONFIG for the Identification): when the
 * reader answers it, the connection answers again and the command goes ahead;
 * when it stays silent, that command returns RFID_ERR_TIMEOUT. Closing the
 * connection ends the state. A reader that replies within the time-out, however
 * slowly, is never marked; refusals, broken replies and broken connections do
 * not mark it either.
 */
enum { RFID_PROBE_INTERVAL_MS = 10000 };

/* Memory banks (GEN2_SecRead, GEN2_SecWrite, write parameter block). */
enum { RFID_BANK_RESERVED = 0, RFID_BANK_EPC = 1, RFID_BANK_TID = 2, RFID_BANK_USER = 3 };

/* Lock areas and levels (GEN2_SecLock). */
enum { RFID_LOCK_USER = 0, RFID_LOCK_TID = 1, RFID_LOCK_EPC = 2, RFID_LOCK_ACCESS_PWD = 3, RFID_LOCK_KILL_PWD = 4 };
enum { RFID_LOCK_UNLOCK = 0, RFID_LOCK_UNLOCK_FOREVER = 1, RFID_LOCK_SECURED = 2, RFID_LOCK_FOREVER = 3 };

/*
 * One tag data record as written into the fetch buffer (little-endian ints).
 * Inventory: length = identity bytes + 1; data[length-1] = antenna port (1..4 on our own readers; an LLRP
 *   reader's port, 255 for a port above that).
 * Multi-tag read: data[0..11] identity, then the asked banks back to back
 *   (RESERVED, EPC, TID, USER; 2 bytes per asked word).
 * Multi-tag write: data[0..11] identity of the tag written.
 * rssi: received signal strength of the read in dBm.
 */
typedef struct RFID_TagRecord {
    int32_t length;
    int32_t rssi;
    unsigned char data[RFID_TAG_RECORD_DATA];
} RFID_TagRecord;

/* Multi-tag read parameter block: nine signed 32-bit integers, by value. */
typedef struct RFID_ReadParams {
    int32_t bankMask; /* 1 RESERVED, 2 EPC, 4 TID, 8 USER */
    int32_t reserveStart, reserveWords;
    int32_t epcStart, epcWords;
    int32_t tidStart, tidWords;
    int32_t userStart, userWords;
} RFID_ReadParams;

/* Multi-tag write parameter block: 32 bytes, by value. */
typedef struct RFID_WriteParams {
    int32_t bank; /* 0 RESERVED, 1 EPC, 2 TID, 3 USER */
    int32_t startWord;
    int32_t wordCount; /* 1 to 8 */
    unsigned char data[20];
} RFID_WriteParams;

/* ---- connection ----
 * The open calls write a new handle to *handle on success only. RFID_Open (an address naming the protocol)
 * and RFID_Close (any handle) serve every kind of connection; the older calls below stay for programs that
 * use them. Opening does not wait for other connections, and a failed open leaves nothing to close. */
/* Opens our own protocol over a serial line. portName: a terminal device path such as /dev/ttyUSB0 (or a
 * symlink to one, e.g. a pseudo-terminal); baudRate: 300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 57600
 * or 115200; the line runs raw 8N1. The handle is a serial handle. */
RFID_API int Serial_OpenSeries(int *handle, const char *portName, int baudRate);
/* Closes a serial handle: non-zero on success, 0 when the handle is not an open serial handle. */
RFID_API int Serial_CloseSeries(int handle);
/* ipAddress: dotted IPv4 or, from 1.4.0 on, an IPv6 address (without brackets) or a host name, looked up
 * within the connect time-out; each address of the host is tried in turn.
 * Port 5084 speaks LLRP (the connect waits for the reader's greeting and sets it up); on any other port
 * the library speaks LLRP when the reader greets first with LLRP, and our own protocol otherwise. A reader
 * that greets with LLRP only after the first call has gone out in our own protocol stops that call at once:
 * the library connects anew to the same address and port, sets the reader up over LLRP and makes the call
 * again (a refusal of the new connection is retried once after 50 ms; docs/llrp.md). */
RFID_API int Socket_ConnectSocket(int *handle, const char *ipAddress, int port);
/* Closes a socket handle: RFID_OK, or RFID_ERR_HANDLE when it is not an open socket handle. */
RFID_API int Socket_CloseSocket(int handle);

/* Opens a connection named by an address that says which protocol to speak (1.2.0 and later):
 *   korvan://HOST[:PORT]       our own protocol over TCP, port 4001 by default; never looks for LLRP
 *   llrp://HOST[:PORT]         LLRP over TCP, port 5084 by default, on whatever port (the open waits for
 *                              the reader's greeting and sets it up, as Socket_ConnectSocket does on 5084)
 *   tcp://HOST[:PORT]          the protocol the reader speaks, found as Socket_ConnectSocket finds it (LLRP on
 *                              port 5084 or when the reader greets with it), port 4001 by default (1.4.0)
 *   serial://PATH[?baud=RATE]  our own protocol over a serial line, e.g. serial:///dev/ttyUSB0?baud=115200;
 *                              RATE as Serial_OpenSeries takes it, 115200 by default
 * HOST is dotted IPv4 text or, from 1.4.0 on, a host name (reader.local; looked up within the connect
 * time-out, each of its addresses tried in turn) or an IPv6 address in brackets ([fe80::1], [fe80::1%eth0]);
 * PORT is decimal, 1..65535; PATH is absolute and taken as written up to '?'; baud is the only query key.
 * Anything else (an unknown scheme, an empty host, an IPv6 address without brackets, ':' without a port,
 * port 0 or above 65535, a missing or bad baud value, an unknown query key, text after the port, more than
 * 1024 characters, NULL) fails with RFID_ERR_ARGUMENT and opens nothing.
 * The handle is the one the matching open call gives: a korvan://, llrp:// or tcp:// handle is a socket handle
 * (pass it as socketHandle), a serial:// handle a serial handle (pass it as serialHandle); close it with
 * RFID_Close (or with Socket_CloseSocket / Serial_CloseSeries, as before). */
RFID_API int RFID_Open(const char *address, int *handle);
/* Closes a handle of any kind, however it was opened (RFID_Open, Serial_OpenSeries, Socket_ConnectSocket),
 * and frees what the library holds for it; over LLRP it first says goodbye to the reader (CLOSE_CONNECTION,
 * bounded by the reply time-out). Returns RFID_OK, or RFID_ERR_HANDLE for 0, a handle that is not open, or
 * one already closed; unlike Serial_CloseSeries, 0 is success. No call on the same handle may overlap it
 * (1.4.0 and later). */
RFID_API int RFID_Close(int handle);

/* Time-outs for later calls, in milliseconds, up to 60000; 0 restores a default; negative or larger
 * values are refused. The reply time-out bounds each command from sending its request to its reply.
 * These are the defaults of every handle that has not been given its own (RFID_SetHandleTimeouts). */
RFID_API int RFID_SetTimeouts(int connectTimeoutMs, int replyTimeoutMs);
/* Time-outs of one open connection alone (1.2.0 and later), with the values of RFID_SetTimeouts; 0 makes
 * that time-out follow the defaults again. The connect time-out of a handle bounds the new connection made
 * when a reader greets late with LLRP (Socket_ConnectSocket). A bad value fails with RFID_ERR_ARGUMENT, a
 * bad handle pair with RFID_ERR_HANDLE; nothing is sent to the reader. */
RFID_API int RFID_SetHandleTimeouts(int serialHandle, int socketHandle, int connectTimeoutMs, int replyTimeoutMs);

/* The wire protocol spoken on a connection: RFID_PROTOCOL_KORVAN or RFID_PROTOCOL_LLRP. On a port other
 * than 5084 it turns from the first to the second once the reader's late LLRP greeting has arrived. */
RFID_API int RFID_GetProtocol(int serialHandle, int socketHandle, int *protocol);

/* ---- Config_: reader settings ----
 * Each call asks or tells the reader (over LLRP some are answered from what the library keeps, and
 * the calls LLRP has no message for fail with RFID_ERR_UNSUPPORTED at once: docs/llrp.md). Arrays are the
 * caller's, of the size in the prototype. */
/* The reader's firmware version, e.g. 2.13 as major 2, minor 13. */
RFID_API int Config_GetLocatorVersion(int serialHandle, int socketHandle, unsigned char *major, unsigned char *minor,
                                      int readerAddress);
/* power[i] = RF power of antenna port i+1 in dBm, 0 to 32: ports 1-4 only (an LLRP reader's ports 5-8 keep
 * their power; Config_SetPortRfPower reaches them). Over LLRP the set takes for each port the highest level of
 * the reader's power table not above the value (RFID_ERR_UNSUPPORTED below its lowest level). */
RFID_API int Config_SetRfPower(int serialHandle, int socketHandle, const unsigned char power[4], int readerAddress);
RFID_API int Config_GetRfPower(int serialHandle, int socketHandle, unsigned char power[4], int readerAddress);
/* RF power of one antenna port in dBm (1.4.0 and later), for readers with up to RFID_MAX_PORTS ports.
 * port: 1..RFID_MAX_PORTS, else RFID_ERR_ARGUMENT; a port the reader does not have fails with RFID_ERR_NO_PORT
 * and sends nothing: our own readers have 4, an LLRP reader the number its capabilities gave at connect.
 * dbm: 0..255, else RFID_ERR_ARGUMENT; our own readers take 0 to 32 (they answer a bad-argument status
 * otherwise), an LLRP reader the highest level of its power table not above dbm (below its lowest level:
 * RFID_ERR_UNSUPPORTED). The other ports keep their power. Over our own protocol the set reads the four powers
 * and writes them back with the one changed: another client setting powers of the same reader between the two
 * may be undone. The get writes *dbm only on success (over LLRP the reader's level rounded to whole dBm). */
enum { RFID_MAX_PORTS = 8 };
RFID_API int Config_SetPortRfPower(int serialHandle, int socketHandle, int port, int dbm, int readerAddress);
RFID_API int Config_GetPortRfPower(int serialHandle, int socketHandle, int port, int *dbm, int readerAddress);
/* The antenna ports the multi-tag commands use: bit i = antenna port i+1, 0..255 (else RFID_ERR_ARGUMENT):
 * ports 1-4 on our own readers, ports 1-8 on an LLRP reader that has them. The get gives the enabled ports
 * and, in statusMask, the ports with an antenna connected and working. */
RFID_API int Config_SetAntenna(int serialHandle, int socketHandle, int enableMask, int readerAddress);
RFID_API int Config_GetAntenna(int serialHandle, int socketHandle, int *enableMask, int *statusMask, int readerAddress);
/* The channels the reader hops over. count 0: points[0] = region code (0 China, 1 North America,
 * 2 Europe); count 1..124: points[0..count-1] = frequency point indices 0..123 (900 MHz + 0.25 MHz * i).
 * The get fills the caller's 124-entry array in the same way. */
RFID_API int Config_SetFreqPoint(int serialHandle, int socketHandle, int count, const int points[124],
                                 int readerAddress);
RFID_API int Config_GetFreqPoint(int serialHandle, int socketHandle, int *count, int points[124], int readerAddress);
/* carrier-cancellation strategy: 0 single tag fast mode, other = multi-tag mode */
RFID_API int Config_SetSingleFastTagMode(int serialHandle, int socketHandle, unsigned char mode, int readerAddress);
RFID_API int Config_GetSingleFastTagMode(int serialHandle, int socketHandle, unsigned char *mode, int readerAddress);
/* test mode: 0 off, other = on (mirrors Config_SetSingleFastTagMode) */
RFID_API int Config_SetTestMode(int serialHandle, int socketHandle, unsigned char mode, int readerAddress);
/* Reader I/O: sets an output, reads an input. Port code 0 = I/O P1, 1 = I/O P2, 2 = relay; level 0
 * low/closed, 1 high/open. */
RFID_API int Config_SetOutPort(int serialHandle, int socketHandle, unsigned char port, unsigned char level,
                               int readerAddress);
RFID_API int Config_GetInPort(int serialHandle, int socketHandle, unsigned char port, unsigned char *level,
                              int readerAddress);
/* The reader's own network settings: IPv4 address, mask and gateway, first byte first (192.168.1.10 is
 * {192, 168, 1, 10}), and its TCP port, high byte first. */
RFID_API int Config_SetIntrnetAccess(int serialHandle, int socketHandle, const unsigned char ip[4],
                                     const unsigned char mask[4], const unsigned char gateway[4],
                                     const unsigned char port[2], int readerAddress);
RFID_API int Config_GetIntrnetAccess(int serialHandle, int socketHandle, unsigned char ip[4], unsigned char mask[4],
                                     unsigned char gateway[4], unsigned char port[2], int readerAddress);
/* Restarts the reader: it answers, then drops the connection (or falls silent on a serial line) while it
 * restarts. Close the handle and open a new one once it serves again. */
RFID_API int Config_ResetReader(int serialHandle, int socketHandle, int readerAddress);

/* ---- Parameter_: the reader's byte-addressed parameter memory ----
 * length bytes (1..1024) from paramAddress (0..65535) on, to or from the caller's buffer of at least length
 * bytes. Bytes 16..21 hold the serial number and 176..181 the MAC address, both read-only (the reader answers
 * a read-only status and writes nothing); a range past the memory's end gets a memory-overrun status. */
RFID_API int Parameter_SetReader(int serialHandle, int socketHandle, int paramAddress, int length,
                                 const unsigned char *buffer, int readerAddress);
RFID_API int Parameter_GetReader(int serialHandle, int socketHandle, int paramAddress, int length,
                                 unsigned char *buffer, int readerAddress);

/* ---- GEN2_: tag operations ----
 * Multi-tag commands run one round over the enabled antenna ports and fill the reader's tag buffer: *total is
 * the number of records in it, which BufferM_GetTagReads (or BufferM_GetTagData) then fetches. Inventory
 * gives one record per tag seen; a multi-tag read one per tag read, with the asked banks (RFID_ReadParams:
 * start word and word count per bank, 12 + 2 * all words asked at most 512 bytes); a multi-tag write one per
 * tag written (RFID_WriteParams: 1 to 8 words of data). */
RFID_API int GEN2_MultiTagInventory(int serialHandle, int socketHandle, int *total, int readerAddress);
RFID_API int GEN2_MultiTagRead(int serialHandle, int socketHandle, RFID_ReadParams params, int *total,
                               int readerAddress);
RFID_API int GEN2_MultiTagWrite(int serialHandle, int socketHandle, RFID_WriteParams params, int *total,
                                int readerAddress);
/* Single-tag access, on one tag in the field (our own readers: the strongest) or on one that
 * GEN2_SecSelectConfig selects. Words are 16 bits, most significant byte first; passwords are 4 bytes, most
 * significant first (all zero when the tag has none). Read and write: bank RFID_BANK_*, wordCount 0..50
 * words from startWord; data holds at least 2 * wordCount bytes. Lock: area RFID_LOCK_USER..
 * RFID_LOCK_KILL_PWD, level RFID_LOCK_UNLOCK..RFID_LOCK_FOREVER. Kill: with the tag's kill password (a zero
 * kill password cannot kill). A reader status (no tag, wrong password, memory locked, ...) comes back as a
 * positive result. */
RFID_API int GEN2_SecRead(int serialHandle, int socketHandle, int bank, const unsigned char password[4], int startWord,
                          int wordCount, unsigned char *data, int readerAddress);
RFID_API int GEN2_SecWrite(int serialHandle, int socketHandle, int bank, const unsigned char password[4], int startWord,
                           int wordCount, const unsigned char *data, int readerAddress);
RFID_API int GEN2_SecLock(int serialHandle, int socketHandle, int area, const unsigned char password[4], int level,
                          int readerAddress);
RFID_API int GEN2_KillTag(int serialHandle, int socketHandle, const unsigned char password[4], int readerAddress);
/* Select the tag that single-tag operations act on: with enable non-zero, only tags whose bank holds
 * the wordCount words (0 to 16) of mask from startWord on are considered; enable 0 returns to
 * "strongest tag" and ignores the other arguments (mask may then be NULL). */
RFID_API int GEN2_SecSelectConfig(int serialHandle, int socketHandle, int enable, int bank, int startWord,
                                  int wordCount, const unsigned char *mask, int readerAddress);

/* ---- Gen2 inventory settings (1.3.0 and later) ----
 * How the reader singulates tags in the multi-tag commands (inventory, multi-tag read and write): the
 * session whose inventoried flag the tags keep, the target (tags in state A, in B, or both in turn), the
 * expected tag population (the reader's first Q), the RF mode, and up to two Select filters on the SL flag
 * (with filters only the selected tags answer). Single-tag operations are not affected.
 * Over LLRP the library keeps the settings for the connection (nothing is sent by the set) and gives every
 * multi-tag run a C1G2InventoryCommand; the RF modes are the reader's UHFC1G2RFModeTable. A reader that
 * cannot take a value (an RF mode it does not list, more filters than it follows, a negating action with
 * dual target) answers RFID_ERR_UNSUPPORTED; our own protocol has no such settings: RFID_ERR_UNSUPPORTED. */
enum { RFID_TARGET_A = 0, RFID_TARGET_B = 1, RFID_TARGET_AB = 2 };
enum {
    RFID_MAX_SELECT_FILTERS = 2,
    RFID_SELECT_MASK_BYTES = 32, /* a mask of up to 256 bits */
    RFID_READER_RF_MODE = -1     /* rfMode: the reader's own choice */
};
typedef struct RFID_SelectFilter {
    int32_t bank;       /* RFID_BANK_EPC, RFID_BANK_TID or RFID_BANK_USER */
    int32_t bitPointer; /* first bit of the bank compared, 0..65535 (the EPC starts at bit 32 of its bank) */
    int32_t bitCount;   /* bits of mask compared, 0..256 */
    int32_t action;     /* Gen2 Select action on SL, 0..7: 0 selects the matching tags and unselects the others,
                           1 selects the matching ones, 4 unselects the matching ones and selects the others */
    unsigned char mask[RFID_SELECT_MASK_BYTES]; /* most significant bit first */
} RFID_SelectFilter;
typedef struct RFID_InventorySettings {
    int32_t session;     /* 0..3 */
    int32_t target;      /* RFID_TARGET_A, RFID_TARGET_B or RFID_TARGET_AB (dual target) */
    int32_t population;  /* expected number of tags, 1..65535; 0 leaves it to the reader */
    int32_t rfMode;      /* an RF mode's id (GEN2_GetRfModes) or RFID_READER_RF_MODE */
    int32_t filterCount; /* 0..RFID_MAX_SELECT_FILTERS */
    RFID_SelectFilter filters[RFID_MAX_SELECT_FILTERS];
} RFID_InventorySettings;
/* One RF mode of the reader. */
typedef struct RFID_RfMode {
    uint32_t id;              /* the value of RFID_InventorySettings.rfMode */
    int32_t modulation;       /* tag encoding: 0 FM0, 1 Miller 2, 2 Miller 4, 3 Miller 8 */
    int32_t forwardLink;      /* 0 PR-ASK, 1 SSB-ASK, 2 DSB-ASK */
    int32_t divideRatio;      /* 0: DR 8, 1: DR 64/3 */
    uint32_t backscatterBps;  /* backscatter data rate */
    uint32_t linkFrequencyHz; /* backscatter link frequency: the data rate times the Miller factor */
    uint32_t pieX1000;        /* PIE ratio x 1000 */
    uint32_t minTariNs, maxTariNs, stepTariNs;
    int32_t spectralMask;      /* 0 unknown, 1 single, 2 multi, 3 dense interrogator */
    int32_t epcHagConformance; /* 1: the mode conforms to EPC HAG T&C */
} RFID_RfMode;

/* Settings out of range (see the fields) fail with RFID_ERR_ARGUMENT and send nothing. */
RFID_API int GEN2_SetInventorySettings(int serialHandle, int socketHandle, const RFID_InventorySettings *settings,
                                       int readerAddress);
/* The settings in force: at first session 0, dual target, population 0, the reader's RF mode, no filters. */
RFID_API int GEN2_GetInventorySettings(int serialHandle, int socketHandle, RFID_InventorySettings *settings,
                                       int readerAddress);
/* The reader's RF modes: *count = how many it has; the first min(capacity, *count) go to modes (capacity 0
 * with modes NULL asks for the count alone). */
RFID_API int GEN2_GetRfModes(int serialHandle, int socketHandle, RFID_RfMode *modes, int capacity, int *count,
                             int readerAddress);

/*
 * Sized records (1.4.0 and later). A record whose first field is its size can grow in later versions by
 * fields added at its end, without breaking programs built with an older header. The caller sets size to
 * sizeof the record in the header it was built with; a size below the record's *_MIN_SIZE (its size in the
 * first version that had it) or above 65536 fails with RFID_ERR_ARGUMENT.
 *  - A call that fills records writes no more than size bytes of each and keeps size as the caller set it:
 *    an older caller gets only the fields it knows, and fields of a newer header that this library lacks stay
 *    as they were (RFID_GetLibraryVersion tells which version filled them).
 *  - A call that takes a record reads only size bytes: fields the caller's older header lacks take their
 *    defaults; bytes beyond this library's own record must be zero (a field this library cannot honour), or
 *    the call fails with RFID_ERR_UNSUPPORTED and sends nothing.
 *  - In an array the entries lie size bytes apart, and the first entry's size counts for all of them.
 * RFID_TagRead (BufferM_GetTagReads) follows the same rules for what the library fills.
 */

/* The inventory settings of RFID_InventorySettings as a sized record; the V2 calls and the old ones set and
 * get the same settings of the connection. */
typedef struct RFID_InventorySettingsV2 {
    uint32_t size;       /* the caller's sizeof(RFID_InventorySettingsV2) */
    int32_t session;     /* 0..3 */
    int32_t target;      /* RFID_TARGET_A, RFID_TARGET_B or RFID_TARGET_AB (dual target) */
    int32_t population;  /* expected number of tags, 1..65535; 0 leaves it to the reader */
    int32_t rfMode;      /* an RF mode's id (GEN2_GetRfModes2) or RFID_READER_RF_MODE */
    int32_t filterCount; /* 0..RFID_MAX_SELECT_FILTERS */
    RFID_SelectFilter filters[RFID_MAX_SELECT_FILTERS];
} RFID_InventorySettingsV2;
enum { RFID_INVENTORY_SETTINGS_V2_MIN_SIZE = 120 };
/* As GEN2_SetInventorySettings and GEN2_GetInventorySettings, with the sized record. */
RFID_API int GEN2_SetInventorySettings2(int serialHandle, int socketHandle, const RFID_InventorySettingsV2 *settings,
                                        int readerAddress);
RFID_API int GEN2_GetInventorySettings2(int serialHandle, int socketHandle, RFID_InventorySettingsV2 *settings,
                                        int readerAddress);

/* One RF mode of the reader as a sized record: the fields of RFID_RfMode after the size. */
typedef struct RFID_RfModeV2 {
    uint32_t size;            /* the caller's sizeof(RFID_RfModeV2); every entry written carries it */
    uint32_t id;              /* the value of RFID_InventorySettingsV2.rfMode */
    int32_t modulation;       /* tag encoding: 0 FM0, 1 Miller 2, 2 Miller 4, 3 Miller 8 */
    int32_t forwardLink;      /* 0 PR-ASK, 1 SSB-ASK, 2 DSB-ASK */
    int32_t divideRatio;      /* 0: DR 8, 1: DR 64/3 */
    uint32_t backscatterBps;  /* backscatter data rate */
    uint32_t linkFrequencyHz; /* backscatter link frequency: the data rate times the Miller factor */
    uint32_t pieX1000;        /* PIE ratio x 1000 */
    uint32_t minTariNs, maxTariNs, stepTariNs;
    int32_t spectralMask;      /* 0 unknown, 1 single, 2 multi, 3 dense interrogator */
    int32_t epcHagConformance; /* 1: the mode conforms to EPC HAG T&C */
} RFID_RfModeV2;
enum { RFID_RF_MODE_V2_MIN_SIZE = 52 };
/* As GEN2_GetRfModes, with sized entries: with capacity above 0 the caller sets modes[0].size, and the entries
 * lie that many bytes apart; capacity 0 with modes NULL asks for the count alone. */
RFID_API int GEN2_GetRfModes2(int serialHandle, int socketHandle, RFID_RfModeV2 *modes, int capacity, int *count,
                              int readerAddress);

/* ---- BufferM_: the tag buffer ----
 * The records of the last multi-tag command. BufferM_GetTagReads is the call for new programs. */
/* Fetches at most 16 records (16 * 520 bytes) into buffer; *count 0 means none are left. The library
 * remembers per connection which record comes next (reset by the multi-tag commands and by
 * BufferM_ClearBuffer), so a fetch that failed can simply be repeated without losing records.
 * Over LLRP each tag report is one record, however often the reader saw the tag for it (BufferM_GetTagReads
 * gives that count). */
RFID_API int BufferM_GetTagData(int serialHandle, int socketHandle, int *count, unsigned char *buffer,
                                int readerAddress);
/* Empties the tag buffer (and starts the fetch position anew). */
RFID_API int BufferM_ClearBuffer(int serialHandle, int socketHandle, int readerAddress);

/*
 * One tag read as BufferM_GetTagReads hands it out (1.2.0 and later). The record grows in later versions
 * by fields added at its end: the caller sets size to sizeof(RFID_TagRead) of the header it was built
 * with, and the library writes no more than that of each entry.
 */
enum {
    RFID_TAG_READ_EPC = 62,  /* EPC bytes: a Gen2 EPC has at most 31 words */
    RFID_TAG_READ_DATA = 512 /* data bytes of the asked banks */
};
enum RFID_TagReadFlags {
    RFID_READ_HAS_PC = 0x01,       /* pc holds the tag's PC word */
    RFID_READ_HAS_RSSI = 0x02,     /* rssi holds the signal strength */
    RFID_READ_HAS_CHANNEL = 0x04,  /* channelIndex holds the reader's channel of the read */
    RFID_READ_READER_TIMES = 0x08, /* firstSeenUs and lastSeenUs are the reader's own clock; without the
                                      flag they are the host's (the time the library received the read) */
    RFID_READ_EPC_CUT = 0x10       /* the reader reported a longer EPC than 62 bytes: these are its first 62 */
};
typedef struct RFID_TagRead {
    uint32_t size;       /* the caller's sizeof(RFID_TagRead); every entry written carries it */
    uint32_t flags;      /* RFID_READ_* */
    int64_t firstSeenUs; /* first and last time the tag was seen, microseconds since 1970-01-01 UTC */
    int64_t lastSeenUs;
    uint32_t seenCount;    /* how often the reader saw the tag for this record (our own protocol: 1) */
    uint16_t antenna;      /* the reader's antenna (port) number */
    int16_t rssi;          /* peak received signal strength in dBm (RFID_READ_HAS_RSSI) */
    uint16_t pc;           /* Gen2 PC word (RFID_READ_HAS_PC) */
    uint16_t channelIndex; /* LLRP ChannelIndex, from 1 (RFID_READ_HAS_CHANNEL) */
    uint16_t epcLength;    /* bytes of epc, 0..62 */
    uint8_t epc[RFID_TAG_READ_EPC];
    uint16_t dataLength; /* multi-tag read runs: bytes of data, the asked banks back to back (RESERVED,
                            EPC, TID, USER; 2 bytes per asked word); 0 for other records */
    uint8_t data[RFID_TAG_READ_DATA];
} RFID_TagRead;
/* The size of RFID_TagRead in version 1.2.0: the smallest size BufferM_GetTagReads takes. */
enum { RFID_TAG_READ_MIN_SIZE = 616 };

/*
 * The next records of the tag buffer as RFID_TagRead entries: at most RFID_MAX_RECORDS_PER_FETCH and at
 * most capacity (at least 1); *count 0 means none are left. The entries lie reads[0].size bytes apart:
 * the caller sets reads[0].size (RFID_TAG_READ_MIN_SIZE up to 65536; other values fail with
 * RFID_ERR_ARGUMENT) and the library writes min(reads[0].size, its own sizeof(RFID_TagRead)) bytes of
 * each entry (size set to the caller's) and nothing else: fields that a newer caller knows and this
 * library does not stay as they were (RFID_GetLibraryVersion tells the version that filled them).
 * It walks the same per-connection position as BufferM_GetTagData: a record fetched by one of the two is
 * not returned by the other, and a fetch that failed can be repeated.
 * Our own protocol: one entry per record of the reader, seen count 1, times the host's (when the records
 * arrived), no channel; the PC word only from a multi-tag read that asked EPC word 1; for multi-tag read
 * and write runs epc holds the record's 12 identity bytes (the first 12 EPC bytes, zero-padded).
 * LLRP: one entry per tag report, with the reader's TagSeenCount, its FirstSeenTimestampUTC and
 * LastSeenTimestampUTC (RFID_READ_READER_TIMES; the host's times when it sends neither), PeakRSSI,
 * AntennaID, ChannelIndex and the PC word (C1G2_PC) when present (docs/llrp.md).
 */
RFID_API int BufferM_GetTagReads(int serialHandle, int socketHandle, RFID_TagRead *reads, int capacity, int *count,
                                 int readerAddress);

#ifdef __cplusplus
}
#endif

#endif
