"use client";

// What wraps every project page: back and forward, the step title, the guard that sends the user
// home without a project, and the bottom bar.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { usePathname, useRouter } from "next/navigation";
import { useEffect, useRef, type ReactNode } from "react";
import { PACK_KINDS } from "@/lib/project/packKinds";
import { AppRoutes } from "@/lib/routes";
import { useAppStore } from "@/stores/appStore";
import { moveToRoute, useStepsStore } from "@/stores/stepsStore";
import { StepProgress } from "./StepProgress";

const trimmed = (path: string | null) => (path ?? "/").replace(/\/+$/, "") || "/";

function StepTitle() {
  const pathname = usePathname();
  const t = useAppStore((state) => state.t);
  const title = useStepsStore((state) => state.sidebarSteps.title[state.currentStep]);
  if (trimmed(pathname) === trimmed(AppRoutes.PROJECT.PACKAGE)) return null;
  return <h1 className="step-title">{title === undefined ? "/" : t(title)}</h1>;
}

// Set while the user leaves the project on purpose: the move home lands after the project is
// dropped, and the frame must not take that for a project page reached without a pack.
let leavingOnPurpose = false;

/** Goes home and drops the open project there, with no warning that no pack is being edited. */
export async function leaveProject(goHome: () => void, dropProject: () => Promise<void>): Promise<void> {
  leavingOnPurpose = true;
  goHome();
  await dropProject();
}

function ProjectValidator({ children }: { children: ReactNode }) {
  const router = useRouter();
  // Only whether a pack is being edited: an edit or a save of the project changes nothing here.
  const project = useAppStore((state) => state.project !== null);
  const editing = useAppStore((state) => state.isEditing());
  // The project a dead page had open is being opened again: this page is its page.
  const reopening = useAppStore((state) => state.reopeningProject);
  useEffect(() => () => void (leavingOnPurpose = false), []);
  useEffect(() => {
    const store = useAppStore.getState();
    if (project && editing) {
      leavingOnPurpose = false;
      return;
    }
    if (leavingOnPurpose || reopening) return;
    store.notify.error(store.t("pack.errors.noPack"), { id: "not-editing-pack", closeButton: true });
    store.addError("[ProjectValidator] [useEffect] → No project found to edit");
    router.replace(AppRoutes.HOME);
  }, [project, editing, reopening, router]);
  return project ? <>{children}</> : null;
}

function AddSkinPackButton() {
  const router = useRouter();
  const pathname = usePathname();
  const packType = useAppStore((state) => state.project?.packType);
  const t = useAppStore((state) => state.t);
  const onWorld = trimmed(pathname) === trimmed(PACK_KINDS.world.route);
  const disabled = packType === "world_skin" || packType === "mashup" || packType === "dynamic_world_skin";
  return (
    <button
      type="button"
      className="add-skin-pack"
      style={{ visibility: onWorld ? "visible" : "hidden" }}
      disabled={disabled || !onWorld}
      onClick={async () => {
        if (packType === "world_skin") return;
        await useAppStore.getState().createProject("skin");
        router.push(moveToRoute(PACK_KINDS.skin.route));
      }}
    >
      {t("pack.world.addSkinPack")}
    </button>
  );
}

export function ProjectFrame({ children }: { children: ReactNode }) {
  const router = useRouter();
  const pathname = usePathname();
  const frame = useRef<HTMLDivElement>(null);
  // The frame is the one scroll box of every step: a step opens at its top, not where the last
  // one was left.
  useEffect(() => {
    if (frame.current) frame.current.scrollTop = 0;
  }, [pathname]);
  const t = useAppStore((state) => state.t);
  const hasPackType = useAppStore((state) => Boolean(state.project?.packType));
  const currentStep = useStepsStore((state) => state.currentStep);
  const steps = useStepsStore((state) => state.steps);
  const move = (direction: "goBackward" | "goForward") => {
    if (!hasPackType) return;
    router.push(useAppStore.getState()[direction]());
  };
  return (
    <div className="project-frame" ref={frame}>
      <div className="project-frame__background" aria-hidden />
      <button
        type="button"
        className="project-frame__nav project-frame__nav--back"
        aria-label={t("sidebar.previousStep")}
        disabled={currentStep === 0}
        onClick={() => move("goBackward")}
      >
        <ChevronLeft size={40} />
      </button>
      <div className="project-frame__content">
        <StepTitle />
        <ProjectValidator>{children}</ProjectValidator>
      </div>
      <button
        type="button"
        className="project-frame__nav project-frame__nav--forward"
        aria-label={t("sidebar.nextStep")}
        disabled={steps === currentStep + 1}
        onClick={() => move("goForward")}
      >
        <ChevronRight size={40} />
      </button>
      <div className="project-frame__bottom">
        <div>
          <AddSkinPackButton />
        </div>
        <div>
          <StepProgress />
        </div>
        <div />
      </div>
    </div>
  );
}
