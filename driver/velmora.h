// The driver object: the host's settings record and callback, and the three
// parts that one folder each owns. The library holds exactly one; tests build
// fresh ones.
#pragma once

#include "driver/export.h"
#include "driver/host_records.h"
#include "engine/transaction.h"
#include "image/register_image.h"
#include "lists/request_lists.h"

#include <atomic>

class VELMORA_EXPORT Velmora {
public:
    Velmora();

    std::atomic<ComInfo *> comInfo{nullptr};  // the host's record; never owned
    NotifyCallback notifyCallback = nullptr;
    velmora::RequestLists lists;       // lists/: request lists, their lock and turn counts
    velmora::Transaction transaction;  // engine/: the frame in flight and its results
    velmora::RegisterImage image;      // image/: register image, station cache, their lock

private:
    Velmora(const Velmora &) = delete;
    Velmora &operator=(const Velmora &) = delete;
};
