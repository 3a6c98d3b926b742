// libcups is loaded when printing first needs it, not with the program: with the TLS, Kerberos and
// DNS-SD libraries it brings, it took a tenth of the start. These stand in for the functions the
// printing code calls and pass each call on to the library's own, which is loaded on the first one
// (on a printing worker). Without the library every call fails as the server's absence would.
// A function printing_cups.cpp starts to use needs its stand-in here (the link says so).
#include <cups/cups.h>
#include <dlfcn.h>

namespace {

void* cupsLibrary() {
    static void* const library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Fn>
Fn cupsFunction(const char* name) {
    void* library = cupsLibrary();
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

#define MOXA_CUPS(name) static const auto real = cupsFunction<decltype(&name)>(#name)

const char* const kCupsMissing = "The printing system (libcups.so.2) is not installed.";

}  // namespace

extern "C" {

const char* cupsServer() {
    MOXA_CUPS(cupsServer);
    return real ? real() : "localhost";
}

int ippPort() {
    MOXA_CUPS(ippPort);
    return real ? real() : 631;
}

http_encryption_t cupsEncryption() {
    MOXA_CUPS(cupsEncryption);
    return real ? real() : HTTP_ENCRYPTION_IF_REQUESTED;
}

http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family, http_encryption_t encryption,
                     int blocking, int msec, int* cancel) {
    MOXA_CUPS(httpConnect2);
    return real ? real(host, port, addrlist, family, encryption, blocking, msec, cancel) : nullptr;
}

void httpClose(http_t* http) {
    MOXA_CUPS(httpClose);
    if (real) real(http);
}

int cupsGetDests2(http_t* http, cups_dest_t** dests) {
    MOXA_CUPS(cupsGetDests2);
    if (real) return real(http, dests);
    *dests = nullptr;
    return 0;
}

cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance) {
    MOXA_CUPS(cupsGetNamedDest);
    return real ? real(http, name, instance) : nullptr;
}

void cupsFreeDests(int num_dests, cups_dest_t* dests) {
    MOXA_CUPS(cupsFreeDests);
    if (real) real(num_dests, dests);
}

const char* cupsGetOption(const char* name, int num_options, cups_option_t* options) {
    MOXA_CUPS(cupsGetOption);
    return real ? real(name, num_options, options) : nullptr;
}

int cupsCreateJob(http_t* http, const char* name, const char* title, int num_options, cups_option_t* options) {
    MOXA_CUPS(cupsCreateJob);
    return real ? real(http, name, title, num_options, options) : 0;
}

http_status_t cupsStartDocument(http_t* http, const char* name, int job_id, const char* docname, const char* format,
                                int last_document) {
    MOXA_CUPS(cupsStartDocument);
    return real ? real(http, name, job_id, docname, format, last_document) : HTTP_STATUS_ERROR;
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
    MOXA_CUPS(cupsWriteRequestData);
    return real ? real(http, buffer, length) : HTTP_STATUS_ERROR;
}

ipp_status_t cupsFinishDocument(http_t* http, const char* name) {
    MOXA_CUPS(cupsFinishDocument);
    return real ? real(http, name) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

ipp_status_t cupsCancelJob2(http_t* http, const char* name, int job_id, int purge) {
    MOXA_CUPS(cupsCancelJob2);
    return real ? real(http, name, job_id, purge) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

ipp_status_t cupsLastError() {
    MOXA_CUPS(cupsLastError);
    return real ? real() : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

const char* cupsLastErrorString() {
    MOXA_CUPS(cupsLastErrorString);
    return real ? real() : kCupsMissing;
}

}  // extern "C"

#undef MOXA_CUPS
