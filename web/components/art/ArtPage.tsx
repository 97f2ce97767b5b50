"use client";

// The art step: key art and partner art for every pack, and pack icon, marketing screenshots and
// panorama for every pack but a plain skin pack.
import { useAppStore } from "@/stores/appStore";
import { ArtSlot } from "./ArtSlot";
import { MarketingArtGrid } from "./MarketingArtGrid";
import { PanoramaViewer } from "./PanoramaViewer";
import "./art.css";

export function ArtPage() {
  const packType = useAppStore((state) => state.project?.packType);
  if (!packType) return null;
  return (
    <div className="art-page" data-page="art">
      <ArtSlot kind="keyArt" tip={{ id: "art.keyart", text: "project.views.art.know_keyart" }} />
      <ArtSlot
        kind="partnerArt"
        tip={{ id: "art.partnerart", text: "project.views.art.know_partnerart", showMe: true }}
      />
      {packType !== "skin" && (
        <>
          <ArtSlot kind="packIcon" tip={{ id: "art.packIcon", text: "project.views.art.know_packIcon" }} />
          <MarketingArtGrid />
          <PanoramaViewer />
        </>
      )}
    </div>
  );
}
