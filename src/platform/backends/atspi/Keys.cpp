#include "backends/atspi/Keys.h"

#include "backends/atspi/Vocabulary.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

enum : int { WAITING = 0, CONSUMED = 1, PASSED = 2 };

bool TimedOut(sd_bus_message* reply)
{
    return sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NO_REPLY) > 0
           || sd_bus_message_is_method_error(reply, SD_BUS_ERROR_TIMEOUT) > 0;
}

} // namespace

void TAtspiKeys::SetBus(sd_bus* bus)
{
    // The calls on a bus we leave are never answered: their keys go on as nobody consumed them.
    for (TKept& kept : FKept) {
        kept.Call.Cancel();
        if (*kept.Answer == WAITING)
            *kept.Answer = PASSED;
    }
    FProbe.Cancel();
    FBus = bus;
    FResponsive = true;
    if (bus == nullptr)
        FListening = false;
}

TMessageHandle TAtspiKeys::Notification(const TAtspiKey& key) const
{
    TMessageHandle call = NewMethodCall(FBus, ATSPI_REGISTRY, "/org/a11y/atspi/registry/deviceeventcontroller",
                                        "org.a11y.atspi.DeviceEventController", "NotifyListenersSync");
    // The device event as at-spi2-core 2.46's registry reads it, and as Qt sends it: (uiiiisb). It
    // refuses the (uiuuisb) its own introspection data names.
    const std::string text = ValidUtf8(key.Text);
    if (call
        && sd_bus_message_append(call.get(), "(uiiiisb)", key.Pressed ? 0u : 1u, static_cast<std::int32_t>(key.Keysym),
                                 static_cast<std::int32_t>(key.Keycode), static_cast<std::int32_t>(key.Modifiers),
                                 static_cast<std::int32_t>(key.Time), text.c_str(), key.IsText)
               < 0)
        call.reset();
    return call;
}

bool TAtspiKeys::Offer(const TAtspiWindowEntry& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event)
{
    if (!Listening())
        return false;
    const TMessageHandle call = Notification(key);
    if (!call)
        return false;
    if (!FResponsive && FKept.empty()) {
        FProbe.Start(FBus, call.get(), KEY_WAIT, [this](sd_bus_message* reply) {
            if (IsReplyOf(reply, "b"))
                FResponsive = true;
        });
        return false;
    }
    TKept kept{window.Number, event, {}, std::make_shared<int>(WAITING)};
    kept.Call.Start(FBus, call.get(), KEY_WAIT, [this, answer = kept.Answer](sd_bus_message* reply) {
        int consumed = 0;
        if (IsReplyOf(reply, "b") && sd_bus_message_read(reply, "b", &consumed) >= 0) {
            FResponsive = true;
            *answer = consumed != 0 ? CONSUMED : PASSED;
            return;
        }
        if (TimedOut(reply))
            FResponsive = false;
        *answer = PASSED;
    });
    // A key that cannot be sent still waits its turn behind those that were.
    if (!kept.Call.Pending()) {
        if (FKept.empty())
            return false;
        *kept.Answer = PASSED;
    }
    FKept.push_back(std::move(kept));
    return true;
}

void TAtspiKeys::OfferDiscarded(const TAtspiKey& key)
{
    if (!Listening())
        return;
    // Its answer would change nothing: the call asks for none, and the registry hands the key to
    // its listeners all the same.
    const TMessageHandle call = Notification(key);
    if (call && sd_bus_message_set_expect_reply(call.get(), 0) >= 0)
        (void)sd_bus_send(FBus, call.get(), nullptr);
}

void TAtspiKeys::Drop(int number)
{
    std::erase_if(FKept, [number](const TKept& kept) { return kept.Window == number; });
}

void TAtspiKeys::Deliver(const TAtspiRoot& root)
{
    while (!FKept.empty() && *FKept.front().Answer != WAITING) {
        const TKept kept = std::move(FKept.front());
        FKept.pop_front();
        if (*kept.Answer == PASSED && kept.Event)
            if (TAtspiWindowEntry* window = root.Find(kept.Window))
                window->Window->Events().KeyDown(*kept.Event);
    }
}

} // namespace Fw
