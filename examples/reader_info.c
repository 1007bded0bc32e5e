/*
 * Opens a reader by its address, prints its firmware version, runs one
 * inventory round and prints the EPC, antenna, signal strength and seen count
 * of every tag read.
 *
 *   make && ./reader_info korvan://127.0.0.1:4001
 *
 * The address says how to reach the reader: korvan://HOST[:PORT] (our own
 * protocol over TCP), llrp://HOST[:PORT] or serial:///dev/ttyUSB0?baud=115200.
 * Built with the installed header and library, found through pkg-config
 * (see Makefile). Exit status 0 on success, 1 when the reader fails, 2 for
 * bad usage.
 */
#include <RFID_StandardProtocol.h>
#include <stdio.h>
#include <string.h>

/* RFID_Close came with 1.4; an older header fails here rather than at link time. */
#if !defined(RFID_VERSION_MAJOR) || RFID_VERSION_MAJOR != 1 || RFID_VERSION_MINOR < 4
#error "reader_info needs RFID_StandardProtocol 1.4 or later"
#endif

static int fail(const char *what, int result)
{
    fprintf(stderr, "reader_info: %s failed: %s (result %d)\n", what, RFID_ResultText(result), result);
    return 1;
}

static void print_read(const RFID_TagRead *read)
{
    for (int b = 0; b < read->epcLength; ++b)
        printf("%02X", read->epc[b]);
    printf(" antenna %u", (unsigned)read->antenna);
    if (read->flags & RFID_READ_HAS_RSSI)
        printf(" rssi %d", read->rssi);
    printf(" seen %u\n", (unsigned)read->seenCount);
}

/* Runs one inventory and prints its reads. The reads go into an array of
 * RFID_TagRead that this program owns; setting reads[0].size to the size this
 * program was built with lets a newer library fill it without writing past
 * what this program knows. */
static int print_reads(int serial, int socket)
{
    int total = 0;
    int result = GEN2_MultiTagInventory(serial, socket, &total, RFID_ANY_READER);
    if (result != RFID_OK)
        return fail("inventory", result);
    static RFID_TagRead reads[RFID_MAX_RECORDS_PER_FETCH];
    for (;;) {
        int count = 0;
        reads[0].size = sizeof(RFID_TagRead);
        result = BufferM_GetTagReads(serial, socket, reads, RFID_MAX_RECORDS_PER_FETCH, &count, RFID_ANY_READER);
        if (result != RFID_OK)
            return fail("fetch", result);
        if (count == 0)
            return 0; /* the buffer is empty */
        for (int i = 0; i < count; ++i)
            print_read(&reads[i]);
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: reader_info ADDRESS   (e.g. korvan://127.0.0.1:4001)\n");
        return 2;
    }
    int handle = 0;
    int result = RFID_Open(argv[1], &handle);
    if (result != RFID_OK)
        return fail("open", result);
    /* A serial:// handle is passed as the serial handle of the calls, the others as the socket handle. */
    const int is_serial = strncmp(argv[1], "serial://", 9) == 0;
    const int serial = is_serial ? handle : 0, socket = is_serial ? 0 : handle;

    unsigned char major = 0, minor = 0;
    int status = 0;
    result = Config_GetLocatorVersion(serial, socket, &major, &minor, RFID_ANY_READER);
    if (result != RFID_OK) {
        status = fail("version query", result);
    } else {
        printf("firmware %d.%02d\n", major, minor);
        status = print_reads(serial, socket);
    }
    RFID_Close(handle);
    return status;
}
