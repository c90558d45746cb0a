#pragma once

// The root of what the bridge serves: the application object and the windows offered to it, and
// how an object path is resolved to one of them as it is at that moment.

#include "backends/atspi/AtspiBridge.h"
#include "backends/atspi/ObjectPath.h"
#include "seam/Accessibility.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus_message;

namespace Fw {

// A window as the bridge keeps it while it is offered.
struct TAtspiWindowEntry {
    IAtspiWindow* Window = nullptr;
    int Number = 0;  // its number in object paths, never used again once it goes
    bool Active = false;
    // The node whose focus assistive technology was last told of.
    TAccNodeId Focused = ACC_NO_NODE;
    // The node whose description carries the last announcement, for readers with no event for it.
    TAccNodeId AnnouncedAt = ACC_NO_NODE;
    std::string Announcement;
    std::unique_ptr<IAccessibleSink> Sink;

    [[nodiscard]] IAccessibleTree* Tree() const { return Window->Events().AccessibleTree(); }
};

// An object of ours as a path names it, described as it is now.
struct TAtspiObject {
    TAtspiWindowEntry* Window = nullptr;  // null for the application
    TAccNodeId Node = ACC_ROOT;
    TAccNode Desc;

    [[nodiscard]] bool IsApplication() const { return Window == nullptr; }
    [[nodiscard]] IAccessibleTree& Tree() const { return *Window->Tree(); }
};

class TAtspiRoot {
public:
    explicit TAtspiRoot(std::string appName) : FAppName(std::move(appName)) {}

    [[nodiscard]] const std::string& AppName() const { return FAppName; }
    // The number the registry gave the application (Application.Id).
    std::int32_t AppId = 0;
    // Our name on the accessibility bus, in every reference to our objects; empty while not joined.
    std::string UniqueName;

    TAtspiWindowEntry& AddWindow(IAtspiWindow& window, bool active);
    void RemoveWindow(const TAtspiWindowEntry& entry);
    [[nodiscard]] TAtspiWindowEntry* Find(const IAtspiWindow& window) const;
    [[nodiscard]] TAtspiWindowEntry* Find(int number) const;
    // The windows that have a tree, in the order they came. Handlers that this list leads to may
    // add or remove windows: walk WindowNumbers and Find each instead where that can happen.
    [[nodiscard]] std::vector<TAtspiWindowEntry*> Windows() const;
    [[nodiscard]] std::vector<int> WindowNumbers() const;

    // The object `path` names, described now; false if there is none.
    [[nodiscard]] bool Resolve(std::string_view path, TAtspiObject& object) const;
    [[nodiscard]] bool Resolve(int window, TAccNodeId node, TAtspiObject& object) const;

    [[nodiscard]] static std::string PathOf(const TAtspiObject& object);
    // The object's children as paths, in reading order.
    [[nodiscard]] std::vector<std::string> ChildPaths(const TAtspiObject& object) const;
    // Its place among its parent's children, or -1.
    [[nodiscard]] std::int32_t IndexInParent(const TAtspiObject& object) const;

    // Appends the reference (so) to `node` of `window` (the null reference for ACC_NO_NODE), to
    // `path` on our bus, or to `path` on `bus`.
    int AppendNode(sd_bus_message* message, const TAtspiWindowEntry& window, TAccNodeId node) const;
    int AppendReference(sd_bus_message* message, const std::string& path) const;
    static int AppendReference(sd_bus_message* message, const char* bus, const char* path);

    // Windows where a handler asked for an action that is yet to run (after its reply is out).
    void ActionRequested(int window);
    [[nodiscard]] std::vector<int> TakeActionRequests();

private:
    std::string FAppName;
    std::vector<std::unique_ptr<TAtspiWindowEntry>> FWindows;
    int FLastNumber = 0;
    std::vector<int> FActionRequests;
};

} // namespace Fw
