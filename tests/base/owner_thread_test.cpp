#include "base/owner_thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(OwnerThread, TheFirstThreadToUseAnObjectOwnsIt)
{
    // Made here, first used on a worker: the worker owns it.
    OwnerThread owner;
    bool onWorker = false;
    bool again = false;
    std::thread worker([&] {
        onWorker = owner.isOwner();
        again = owner.isOwner();
    });
    worker.join();
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(again);
    EXPECT_FALSE(owner.isOwner());

    // A copy is a new object: whoever uses it first owns it.
    OwnerThread copy(owner);
    EXPECT_TRUE(copy.isOwner());
    bool copyOnWorker = true;
    std::thread([&] { copyOnWorker = copy.isOwner(); }).join();
    EXPECT_FALSE(copyOnWorker);
}

} // namespace
