#pragma once

#include "ipc/messages/messages.h"

#include <windows.h>

#include <cstddef>

namespace tessarine::overlay {

HRESULT TransactionStateToHResult(message::TransactionState state);

/// Whether a purchase in this state has a result block: it is final, and one that we know.
bool HasResultBlock(message::TransactionState state);

size_t ResultBlockSize(const message::PurchaseResultNotification& notification);

/// Writes a `PurchaseResult` and then its three texts, `ResultBlockSize` bytes in all.
void WriteResultBlock(const message::PurchaseResultNotification& notification, void* buffer);

} // namespace tessarine::overlay
