// Saving a text file: the component never writes the files beside the manifests itself; it
// hands the content to the Agent, which owns them, as a named text transfer whose name is the
// path.
//
//   manifests::textfiles::text_saver_t saver(channel, manifest_message, locations);
//   saver.savefile(u"C:\\...\\dontprompt.txt", text);
#pragma once

#include <cstdint>
#include <string_view>

#include "agent/channel/agent_channel.h"
#include "manifest/locations/template_roots.h"

namespace manifests::textfiles {

class text_saver_t {
 public:
  // `manifest_message`: the number of the registered window message "WM_QV_AGENT_MANIFEST".
  text_saver_t(agent_channel::channel_t& channel, std::uint32_t manifest_message,
               manifests::locations::template_locations_t& locations) noexcept
      : channel_(channel), message_(manifest_message), locations_(locations) {}
  virtual ~text_saver_t() = default;

  // Runs in the trace scope "EL::IPC" and traces "save %s" with the path as shown
  // (shortened). An empty path is traced as "empty fname" and nothing is sent; without the
  // Agent nothing is sent either (the channel traces that). The path travels as UTF-8. Never
  // throws: a failure is traced as "savefile oo".
  virtual void savefile(std::u16string_view path, std::string_view text) noexcept;

 private:
  agent_channel::channel_t& channel_;
  std::uint32_t message_;
  manifests::locations::template_locations_t& locations_;
};

}  // namespace manifests::textfiles
