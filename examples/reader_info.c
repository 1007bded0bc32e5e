/*
 * Connects to a reader over TCP, prints its firmware version, runs one
 * inventory round and prints the EPC, antenna and RSSI of every read.
 *
 *   make && ./reader_info 127.0.0.1 4001
 *
 * Built with the installed header and library, found through pkg-config
 * (see Makefile). Exit status 0 on success, 1 when the reader fails.
 */
#include <RFID_StandardProtocol.h>
#include <stdio.h>
#include <stdlib.h>

static int fail(const char *what, int result)
{
    fprintf(stderr, "reader_info: %s failed: %s (result %d)\n", what, RFID_ResultText(result), result);
    return 1;
}

static int print_reads(int socket)
{
    int total = 0;
    int result = GEN2_MultiTagInventory(0, socket, &total, RFID_ANY_READER);
    if (result != RFID_OK)
        return fail("inventory", result);
    static RFID_TagRecord records[RFID_MAX_RECORDS_PER_FETCH];
    for (int fetched = 0; fetched < total;) {
        int count = 0;
        result = BufferM_GetTagData(0, socket, &count, (unsigned char *)records, RFID_ANY_READER);
        if (result != RFID_OK)
            return fail("fetch", result);
        if (count == 0)
            break;
        for (int i = 0; i < count; ++i) {
            const RFID_TagRecord *record = &records[i];
            if (record->length < 2 || record->length > RFID_TAG_RECORD_DATA) {
                fprintf(stderr, "reader_info: record length %d out of range\n", record->length);
                return 1;
            }
            for (int b = 0; b < record->length - 1; ++b)
                printf("%02X", record->data[b]);
            printf(" antenna %d rssi %d\n", record->data[record->length - 1], record->rssi);
        }
        fetched += count;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: reader_info HOST PORT\n");
        return 2;
    }
    int socket = 0;
    int result = Socket_ConnectSocket(&socket, argv[1], atoi(argv[2]));
    if (result != RFID_OK)
        return fail("connect", result);
    unsigned char major = 0, minor = 0;
    result = Config_GetLocatorVersion(0, socket, &major, &minor, RFID_ANY_READER);
    int status = 0;
    if (result != RFID_OK)
        status = fail("version query", result);
    else {
        printf("firmware %d.%02d\n", major, minor);
        status = print_reads(socket);
    }
    Socket_CloseSocket(socket);
    return status;
}
