#include "purchase/purchase_result.h"

#include "tessarine_overlay_client.h"

#include <algorithm>
#include <cstring>

namespace tessarine::overlay {

using message::PurchaseResultNotification;
using message::TransactionState;

HRESULT TransactionStateToHResult(TransactionState state) {
    switch (state) {
    case TransactionState::None:
    case TransactionState::Pending:
        return E_PENDING;
    case TransactionState::Ended:
        return TSO_E_PURCHASE_ENDED;
    case TransactionState::Failed:
        return E_FAIL;
    case TransactionState::Completed:
        return S_OK;
    }
    return E_UNEXPECTED;
}

bool HasResultBlock(TransactionState state) {
    return state == TransactionState::Ended || state == TransactionState::Failed ||
           state == TransactionState::Completed;
}

size_t ResultBlockSize(const PurchaseResultNotification& notification) {
    constexpr size_t Terminators = 3;
    return sizeof(PurchaseResult) + notification.productId.size() +
           notification.globalOrderId.size() + notification.webApplicationErrorCode.size() +
           Terminators;
}

void WriteResultBlock(const PurchaseResultNotification& notification, void* buffer) {
    char* next = static_cast<char*>(buffer) + sizeof(PurchaseResult);
    const auto append = [&](const std::string& text) {
        const char* start = next;
        next = std::copy_n(text.c_str(), text.size() + 1, next);
        return start;
    };
    const PurchaseResult result{append(notification.productId), append(notification.globalOrderId),
                                append(notification.webApplicationErrorCode)};
    // The game's buffer need not be aligned.
    std::memcpy(buffer, &result, sizeof result);
}

} // namespace tessarine::overlay
