// SPDX-License-Identifier: MIT
// The Internet client's error codes and their texts: a message module of its own, which
// the client registers with the message lookup when its first session opens.
#pragma once

#include <span>

#include "platform/win32/MessageTable.h"

#define MOONPEEK_INTERNET_ERRORS(X)                                                               \
  X(ERROR_INTERNET_TIMEOUT, 12002, "The operation timed out.")                                    \
  X(ERROR_INTERNET_INTERNAL_ERROR, 12004, "An internal error occurred in the Internet client.")   \
  X(ERROR_INTERNET_INVALID_URL, 12005, "The URL is not valid.")                                   \
  X(ERROR_INTERNET_UNRECOGNIZED_SCHEME, 12006,                                                    \
    "The URL names a scheme that is not recognized or not supported.")                            \
  X(ERROR_INTERNET_NAME_NOT_RESOLVED, 12007, "The server name or address could not be resolved.") \
  X(ERROR_INTERNET_CANNOT_CONNECT, 12029, "A connection with the server could not be made.")      \
  X(ERROR_INTERNET_CONNECTION_ABORTED, 12030,                                                     \
    "The connection with the server was ended before the transfer was complete.")                 \
  X(ERROR_INTERNET_CONNECTION_RESET, 12031, "The connection with the server was reset.")          \
  X(ERROR_INTERNET_INVALID_PROXY_REQUEST, 12033,                                                  \
    "The proxy server refused to make the connection with the server.")                           \
  X(ERROR_INTERNET_SEC_CERT_DATE_INVALID, 12037,                                                  \
    "The server's certificate has expired or is not yet valid.")                                  \
  X(ERROR_INTERNET_SEC_CERT_CN_INVALID, 12038,                                                    \
    "The server's certificate is for another name than the server's.")                            \
  X(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED, 12044,                                                \
    "The server requires a client authentication certificate.")                                   \
  X(ERROR_INTERNET_INVALID_CA, 12045,                                                             \
    "The server's certificate could not be verified against a trusted authority.")                \
  X(ERROR_HTTP_INVALID_SERVER_RESPONSE, 12152,                                                    \
    "The server returned a response that is not valid or not understood.")                        \
  X(ERROR_HTTP_REDIRECT_FAILED, 12156, "The redirection requested by the server failed.")         \
  X(ERROR_INTERNET_SECURITY_CHANNEL_ERROR, 12157,                                                 \
    "A secure connection with the server could not be established.")

MOONPEEK_INTERNET_ERRORS(MOONPEEK_ERROR_CONSTANT)

namespace wininet {

std::span<const MessageEntry> InternetMessages();

// Makes FormatMessageA know the codes above. InternetOpenA calls it, and every one of these
// codes comes from a session, so a program has the texts before it can meet a code; a
// program that sets one of them without a session calls it itself. Cheap to call again.
void RegisterInternetMessages();

}  // namespace wininet
