/*
 * Holds the reader connection and the library table, each built on first use.
 */
#include "app/ReaderConnection.h"

#include "app/ReaderLibrary.h"

ReaderConnection &readerConnection()
{
    static ReaderConnection connection;
    return connection;
}

ReaderLibrary &readerLibrary()
{
    static ReaderLibrary library;
    return library;
}
