/*
 * Mirrors the connection elements of the window into plain public fields. read() copies them once
 * at construction and again whenever a change notification names one of the watched elements. It
 * also copies the service-off switch into the link state.
 */
#include "app/ConnectionSettings.h"

namespace kelvix::app {

ConnectionSettings::ConnectionSettings(ui::WindowModel& window, link::LinkState& link)
    : window_(window),
      link_(link),
      address_(window["textBox_DeviceAddressForServiceCom"]),
      interface_(window["comboBox_ServiceSoftware_Connection"]),
      host_(window["textBox_Ethernet_IP"]),
      initialSpeed_(window["textBox_InitialComSpeed"]),
      highSpeed_(window["textBox_HiComSpeed"]),
      serviceComDisabled_(window["checkBox_DisableSericeCom"]),
      addressAssignment_(window["checkBox_Enable_SetAddress"])
{
    // Read first so the fields hold valid values before any change arrives.
    read();
    subscription_ = window_.subscribe([this](const ui::Change& change) {
        const ui::Element* e = change.element;
        // Changes to any other element are ignored, so edits elsewhere in the window trigger no
        // re-read.
        if (e == &address_ || e == &interface_ || e == &host_ || e == &initialSpeed_ || e == &highSpeed_ ||
            e == &serviceComDisabled_ || e == &addressAssignment_)
            read();
    });
}

ConnectionSettings::~ConnectionSettings()
{
    // Unsubscribed here because the callback captures this; a later notification would otherwise
    // use destroyed references.
    window_.unsubscribe(subscription_);
}

void ConnectionSettings::read()
{
    addressText = address_.text();
    interfaceText = interface_.selectedText();
    hostText = host_.text();
    initialSpeedText = initialSpeed_.text();
    highSpeedText = highSpeed_.text();
    serviceComDisabled = serviceComDisabled_.checked();
    addressAssignment = addressAssignment_.checked();
    link_.serviceComDisabled = serviceComDisabled;
}

}  // namespace kelvix::app
