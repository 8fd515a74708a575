#include "canbench/device/vendorcanlibrary.h"

#include <atomic>

namespace {

std::atomic<VendorCanLibrary*> g_replacement{nullptr};

} // namespace

VendorCanLibrary& vendorCanLibrary()
{
    VendorCanLibrary* replacement = g_replacement.load(std::memory_order_acquire);
    return replacement ? *replacement : platformVendorCanLibrary();
}

void setVendorCanLibrary(VendorCanLibrary* library)
{
    g_replacement.store(library, std::memory_order_release);
}
