-- The id a client gives one attempt to create a business. The same attempt sent again, its
-- answer lost on the way back, answers the business it created instead of creating a second
-- one (domains/03_businesses.sql, app_api.create_business). Businesses created without one keep
-- NULL. Invitations keep their attempts with the other named calls (zentu_attempts.answers).
ALTER TABLE public.businesses ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX businesses_request_id_key ON public.businesses (owner_id, request_id)
  WHERE request_id IS NOT NULL;
