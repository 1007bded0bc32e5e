/*
 * Keeps one connection object for all callers, created on first use.
 */
#include "core/ReaderConnection.h"

#include "core/ReaderLibrary.h"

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
