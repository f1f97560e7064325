/* Force-included into ggml's Vulkan backend: Debian's Vulkan headers (1.3.239) predate
   VK_EXT_layer_settings, which the backend only enables for validation builds but always
   names. These are the extension's records and Vulkan-Hpp wrappers with the same layout. */
#ifndef PURRNOTE_GGML_VULKAN_COMPAT_H
#define PURRNOTE_GGML_VULKAN_COMPAT_H

#include <vulkan/vulkan_core.h>

#ifndef VK_EXT_layer_settings
#include <cstdint>
#include <vector>

namespace vk {

enum class LayerSettingTypeEXT : std::int32_t { eBool32 = 0 };

struct LayerSettingEXT {
  const char* pLayerName;
  const char* pSettingName;
  LayerSettingTypeEXT type;
  std::uint32_t valueCount;
  const void* pValues;
};

struct LayerSettingsCreateInfoEXT {
  explicit LayerSettingsCreateInfoEXT(const std::vector<LayerSettingEXT>& settings)
      : settingCount(static_cast<std::uint32_t>(settings.size())), pSettings(settings.data()) {}

  VkStructureType sType = static_cast<VkStructureType>(1000496000);  // LAYER_SETTINGS_CREATE_INFO_EXT
  const void* pNext = nullptr;
  std::uint32_t settingCount;
  const LayerSettingEXT* pSettings;
};

}  // namespace vk
#endif

#endif
