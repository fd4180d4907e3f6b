// Usage: trust_root < CERTIFICATE.der
//
// Adds the certificate to the machine's root store, in a Wine prefix only.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>

int main() {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        std::fputs("trust_root: refusing to change the trusted roots of a real machine\n", stderr);
        return 1;
    }
    BYTE certificate[8192];
    DWORD size = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), certificate, sizeof certificate, &size, nullptr);

    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store || !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, certificate, size,
                                                    CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        std::fprintf(stderr, "trust_root: failed with 0x%08lx\n", GetLastError());
        return 1;
    }
    return CertCloseStore(store, 0) ? 0 : 1;
}
