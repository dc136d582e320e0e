// The parameter set the simulated controller starts with: every parameter of the program's
// catalogue (CatalogueParameters.h), the 16-bit values and the display texts.

#include "SimDevice.h"

#include "CatalogueParameters.h"

namespace kelvix::sim {

void SimDevice::addBuiltInParameters()
{
    for (const Parameter& p : catalogueParameters(identity_))
        store32_.addParameter(p);
    for (const Parameter& p : valueParameters(identity_))
        store16_.addParameter(p);
    for (const Parameter& p : LookupTableDevice::parameters())
        store16_.addParameter(p);
    for (const DisplayText& text : displayTexts())
        store16_.addBytes(text.id, text.instance, text.text, kDisplayTextCapacity);
}

}  // namespace kelvix::sim
