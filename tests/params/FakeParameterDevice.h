#pragma once
// An in-memory controller behind the parameter commands: values, limits and display texts by
// identifier and instance, a log of every request sent, and failure injection. Like the
// implementation over the link it fails every request at once while no link is open, and the
// commands that tear the link down on failure call the CommError callback.

#include "link/LinkState.h"
#include "params/CatalogueRow.h"
#include "params/ParameterAccess.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvix::params::testing {

class FakeParameterDevice final : public ParameterAccess {
public:
    struct Request {
        std::string cmd;  // "?PR", "PS", "?PL", "?PX", "?VB", "VB", "?DS", "RS"
        std::uint32_t id = 0;
        std::uint32_t inst = 0;
        std::int32_t value = 0;
        std::size_t count = 0;  // "?PX": pairs; "VB": bytes
    };

    FakeParameterDevice(link::LinkState& link, std::function<void()> commError)
        : link_(link), commError_(std::move(commError))
    {
    }

    // Device content.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> values;
    std::map<std::pair<std::uint32_t, std::uint32_t>, sParLimits> limits;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> texts;
    std::uint8_t state = 2;
    std::vector<Request> log;

    void setInt(std::uint32_t id, std::uint32_t inst, std::int32_t v) { values[{id, inst}] = v; }
    void setFloat(std::uint32_t id, std::uint32_t inst, float v)
    {
        values[{id, inst}] = std::bit_cast<std::int32_t>(v);
    }
    void setIntLimits(std::uint32_t id, std::uint32_t inst, std::int32_t min, std::int32_t max)
    {
        limits[{id, inst}] = {kParInt, static_cast<std::uint32_t>(min), static_cast<std::uint32_t>(max)};
    }
    void setFloatLimits(std::uint32_t id, std::uint32_t inst, float min, float max)
    {
        limits[{id, inst}] = {kParFloat, std::bit_cast<std::uint32_t>(min), std::bit_cast<std::uint32_t>(max)};
    }
    void setText(std::uint32_t id, std::uint32_t inst, const std::string& s)
    {
        texts[{id, inst}] = std::vector<std::uint8_t>(s.begin(), s.end());
    }

    // Every numeric row gets limits (integer -1e6..1e6 for rows shown without decimals, float
    // -1e6..1e6 otherwise) and every display text a short text.
    void loadCatalogueDefaults()
    {
        for (const CatalogueRow& r : catalogue()) {
            if (r.isNumeric()) {
                if (r.decimals == 0)
                    setIntLimits(r.identifier, r.instance, -1000000, 1000000);
                else
                    setFloatLimits(r.identifier, r.instance, -1e6f, 1e6f);
            } else if (r.isText()) {
                setText(r.identifier, r.instance, "Line " + std::to_string(r.instance));
            }
        }
    }

    // The nth request (1-based, counted from now) of `cmd` and every later one fails.
    void failFrom(const std::string& cmd, int nth) { failAt_[cmd] = count(cmd) + nth; }
    void healAll() { failAt_.clear(); }

    int count(const std::string& cmd) const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Request& r) { return r.cmd == cmd; }));
    }
    std::vector<std::size_t> bulkSizes() const
    {
        std::vector<std::size_t> out;
        for (const Request& r : log)
            if (r.cmd == "?PX")
                out.push_back(r.count);
        return out;
    }
    std::vector<Request> sets() const
    {
        std::vector<Request> out;
        std::copy_if(log.begin(), log.end(), std::back_inserter(out), [](const Request& r) { return r.cmd == "PS"; });
        return out;
    }

    std::optional<std::int32_t> PAR_Get(std::uint32_t ParID, std::uint32_t Inst) override
    {
        if (!send({"?PR", ParID, Inst}))
            return failWithCommError(std::nullopt);
        return values[{ParID, Inst & 0xFF}];
    }
    CommandResult PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) override
    {
        if (!send({"PS", ParID, Inst, value}))
            return failWithCommError(CommandResult::Failed);
        values[{ParID, Inst & 0xFF}] = value;
        return CommandResult::Done;
    }
    std::optional<sParLimits> PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) override
    {
        if (!send({"?PL", ParID, Inst}))
            return failWithCommError(std::nullopt);
        auto it = limits.find({ParID, Inst & 0xFF});
        return it == limits.end() ? sParLimits{} : it->second;
    }
    std::optional<BulkValues> PAR_GetMultiple(std::span<const ParRef> refs) override
    {
        if (!send({"?PX", 0, 0, 0, refs.size()}))
            return std::nullopt;
        BulkValues out;
        out.count = std::min(refs.size(), kMaxBulkCount);
        for (std::size_t i = 0; i < out.count; ++i)
            out.values[i] = values[{refs[i].id, refs[i].inst & 0xFF}];
        return out;
    }
    std::optional<ParBytes> PAR_GetBytes(std::uint32_t ParID, std::uint32_t Inst) override
    {
        if (!send({"?VB", ParID, Inst}))
            return std::nullopt;
        const auto& t = texts[{ParID & 0xFFFF, Inst & 0xFF}];
        ParBytes out;
        out.length = std::min(t.size(), kBigParSize);
        std::copy_n(t.begin(), out.length, out.bytes.begin());
        return out;
    }
    CommandResult PAR_SetBytes(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value) override
    {
        if (!send({"VB", ParID, Inst, 0, value.size()}))
            return failWithCommError(CommandResult::Failed);
        texts[{ParID & 0xFFFF, Inst & 0xFF}].assign(value.begin(), value.end());
        return CommandResult::Done;
    }
    std::optional<std::uint8_t> GetDeviceStatus() override
    {
        if (!send({"?DS"}))
            return failWithCommError(std::nullopt);
        return state;
    }
    CommandResult ResetTheDevice() override
    {
        if (!send({"RS"}))
            return failWithCommError(CommandResult::Failed);
        return CommandResult::Done;
    }

private:
    // False when the request fails: no link (nothing is sent) or an injected failure (sent, no answer).
    bool send(Request r)
    {
        if (!link_.linkOpen)
            return false;
        log.push_back(r);
        auto it = failAt_.find(r.cmd);
        return it == failAt_.end() || count(r.cmd) < it->second;
    }
    // Runs CommError, as the commands over the link do, and gives the failure result.
    template <typename Result>
    Result failWithCommError(Result failure)
    {
        if (commError_)
            commError_();
        return failure;
    }

    link::LinkState& link_;
    std::function<void()> commError_;
    std::map<std::string, int> failAt_;
};

}  // namespace kelvix::params::testing
