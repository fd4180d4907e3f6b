#pragma once

#include "platform/xasync.h"

#include <memory>

namespace tessarine::overlay {

/// Base of an XAsync call's context, which keeps it alive from Begin to Cleanup.
///
/// The call's reference is taken by Begin and not by the caller of XAsyncBegin. So when XAsyncBegin
/// fails there is nothing to give back, or else a Cleanup that does it.
template <class Context>
class TaskReference : public std::enable_shared_from_this<Context> {
public:
    /// Call it first in every operation and keep the result until the operation returns: Cleanup
    /// may run inside the operation's own XAsync calls. Null when the call has no context.
    static std::shared_ptr<Context> acquire(XAsyncOp op, const XAsyncProviderData& data) noexcept {
        if (!data.context) {
            return nullptr;
        }
        auto context = static_cast<Context*>(data.context)->weak_from_this().lock();
        if (op == XAsyncOp::Begin) {
            context->self = context;
        } else if (op == XAsyncOp::Cleanup) {
            context->self.reset();
        }
        return context;
    }

private:
    friend Context;
    TaskReference() = default;

    std::shared_ptr<Context> self;
};

} // namespace tessarine::overlay
