#include "loader/signature.h"

#include "loader/expected_signer.h"
#include "loader/loader_results.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tessarine::loader {
namespace {

constexpr DWORD MaxSignerInfoBytes = 32768;
constexpr DWORD MaxOrganizationUnits = 16384;

struct StoreCloser {
    void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
struct MessageCloser {
    void operator()(HCRYPTMSG message) const noexcept { CryptMsgClose(message); }
};
struct CertificateFreer {
    void operator()(PCCERT_CONTEXT context) const noexcept { CertFreeCertificateContext(context); }
};

/// Released from the last member to the first.
struct Signature {
    std::unique_ptr<const CERT_CONTEXT, CertificateFreer> signer;
    std::unique_ptr<void, MessageCloser> message;
    std::unique_ptr<void, StoreCloser> store;
};

HRESULT OpenSignature(const wchar_t* path, Signature& signature) {
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store,
                          &message, nullptr)) {
        return LastFailure();
    }
    signature.store.reset(store);
    signature.message.reset(message);

    DWORD size = 0;
    if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        return LastFailure();
    }
    if (size > MaxSignerInfoBytes) {
        return E_OUTOFMEMORY;
    }
    std::vector<std::byte> buffer(size);
    if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
        return LastFailure();
    }

    const auto& signerInfo = *reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    CERT_INFO wanted{};
    wanted.Issuer = signerInfo.Issuer;
    wanted.SerialNumber = signerInfo.SerialNumber;
    signature.signer.reset(CertFindCertificateInStore(store,
                                                      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                      CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
    return signature.signer ? S_OK : LastFailure();
}

HRESULT ReadSignerOrganization(const wchar_t* path, std::wstring& name) {
    Signature signature;
    if (const HRESULT hr = OpenSignature(path, signature); FAILED(hr)) {
        return hr;
    }
    const auto read = [&](wchar_t* buffer, DWORD units) {
        char attribute[] = szOID_ORGANIZATION_NAME;
        return CertGetNameStringW(signature.signer.get(), CERT_NAME_ATTR_TYPE, 0, attribute, buffer,
                                  units);
    };
    const DWORD unitsWithNul = read(nullptr, 0);
    if (unitsWithNul <= 1) {
        return E_UNEXPECTED;
    }
    if (unitsWithNul > MaxOrganizationUnits) {
        return E_OUTOFMEMORY;
    }
    name.resize(unitsWithNul - 1);
    return read(name.data(), unitsWithNul) == unitsWithNul ? S_OK : E_UNEXPECTED;
}

} // namespace

HRESULT CheckSignatureTrust(HANDLE file, const wchar_t* path) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path;
    fileInfo.hFile = file;

    WINTRUST_DATA trustData{};
    trustData.cbStruct = sizeof trustData;
    trustData.dwUIChoice = WTD_UI_NONE;
    trustData.fdwRevocationChecks = WTD_REVOKE_NONE;
    trustData.dwUnionChoice = WTD_CHOICE_FILE;
    trustData.pFile = &fileInfo;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    switch (WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trustData)) {
    case ERROR_SUCCESS:
        return S_OK;
    case CRYPT_E_FILE_ERROR:
        return TSO_E_LIBRARY_FILE_ERROR;
    default:
        return TSO_E_LIBRARY_NOT_TRUSTED;
    }
}

HRESULT CheckSignerOrganization(const wchar_t* path) {
    std::wstring name;
    if (const HRESULT hr = ReadSignerOrganization(path, name); FAILED(hr)) {
        return hr;
    }
    // By its real name, since not every system accepts the default locale's alias.
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    const bool matches =
        GetSystemDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) != 0 &&
        CompareStringEx(locale, 0, name.c_str(), static_cast<int>(name.size()),
                        ExpectedSignerOrganization, -1, nullptr, nullptr, 0) == CSTR_EQUAL;
    return matches ? S_OK : TSO_E_LIBRARY_SIGNER_MISMATCH;
}

} // namespace tessarine::loader
