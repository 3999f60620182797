#include <Utils/Utils.h>

#include <gtest/gtest.h>

#include <memory>

// The umbrella header stands on its own, and the library's own classes are
// registered by the time anything runs.
TEST(UtilsUmbrella, LibraryClassesAreRegisteredWhenLoaded)
{
    for (ClassID id : {MakeClassID("TRE", 0), MakeClassID("FLB", 0)}) {
        std::unique_ptr<Base> object(theClassList.CreateInstanceVexo(id));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), id);
    }
}
