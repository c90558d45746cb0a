#pragma once

// Keys offered to the screen reader before the window has them: while listeners are registered
// with the registry's device event controller, each press and release is sent to it
// (NotifyListenersSync) and kept until it answers whether a listener consumed the key, or until
// KEY_WAIT has passed. Keys reach their windows in the order they came. A registry that let a key
// wait out its time is not waited for again until it answers. A key the window will never have (input
// discarded at the end of a run) is still sent, so that the screen reader hears every key; nothing
// waits for its answer.

#include "backends/atspi/AtspiBridge.h"
#include "backends/atspi/Bus.h"
#include "backends/atspi/Root.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace Fw {

inline constexpr std::chrono::milliseconds KEY_WAIT{1000};

class TAtspiKeys {
public:
    // The accessibility bus once joined (null while not), and whether listeners are registered.
    void SetBus(sd_bus* bus);
    void SetListening(bool listening) { FListening = listening; }
    [[nodiscard]] bool Listening() const { return FBus != nullptr && FListening; }

    // Offers a key on `window`; true if it is kept, to be delivered by Deliver (`event`, a press's,
    // to the window) unless a listener consumes it. False: the caller hands it on itself, now.
    [[nodiscard]] bool Offer(const TAtspiWindowEntry& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event);
    // Sends a key that no window will have: the registry hears it, and nothing is kept.
    void OfferDiscarded(const TAtspiKey& key);
    // Drops the keys kept for window `number` (it went, or a handler it ran discarded its input).
    void Drop(int number);
    // Hands the keys that have their answer to their windows, in order, up to the first one still
    // waiting. A key may start a handler that comes back here: each is taken off before it goes.
    void Deliver(const TAtspiRoot& root);

private:
    struct TKept {
        int Window = 0;
        std::optional<TKeyEvent> Event;
        TPendingCall Call;
        std::shared_ptr<int> Answer;  // 0 waiting, 1 consumed, 2 to be delivered
    };

    [[nodiscard]] TMessageHandle Notification(const TAtspiKey& key) const;

    sd_bus* FBus = nullptr;
    bool FListening = false;
    bool FResponsive = true;
    std::deque<TKept> FKept;
    // A key sent while the registry is not waited for: its answer only says the registry is back.
    TPendingCall FProbe;
};

} // namespace Fw
