#include "platform/xasync.h"

// Linked statically, XAsync needs no loading.
void tessarine::BindXAsync() {}
