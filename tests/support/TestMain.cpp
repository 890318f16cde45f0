#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // No test reaches the network: an update check goes to a closed loopback port unless a
    // test points it at a server of its own.
    ::setenv ("MORVEL_UPDATE_URL", "http://127.0.0.1:9/version.json", 0);
    // Nor does a processor install the bank shipped beside the build unless a test asks for it.
    ::setenv ("MORVEL_FACTORY_SHIPPED_DIR", "off", 0);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
